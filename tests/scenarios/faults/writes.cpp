#include "tests/scenarios/faults/writes.h"

#include "sim/common/bytes.h"
#include "sim/md/md_card.h"
#include "tests/support/certificates.h"
#include "tests/support/keys.h"

namespace support {
namespace {

using sim::Bytes;
using sim::ResultCode;
using World = const Write::World&;

constexpr size_t kPrivateFileSize = 300;
constexpr size_t kNoteSize = 300;
constexpr int kFillers = 12;

const Bytes& otherCertificate() {
  static const Bytes certificate = certify(rsaKey().get(), {.subject = {{"CN", "Bob"}}});
  return certificate;
}

// ---- Files ----

template <const char* kPath, size_t kSize>
ResultCode fill(World world) {
  return world.provider.putFile(kPath, Bytes(kSize, 'w'));
}

ResultCode fillPrivateFile(World world) { return world.provider.writeFile(kPrivateFile, Bytes(kPrivateFileSize, 'w')); }

ResultCode raiseMarker(World world) { return world.provider.bump(sim::Provider::Freshness::kFiles); }

ResultCode extendContainerMap(World world) {
  const CONTAINER_MAP_RECORD records[] = {{L"logon", CONTAINER_MAP_VALID_CONTAINER, 0, 0, kRsaBits},
                                          {},
                                          {L"new", CONTAINER_MAP_VALID_CONTAINER, 0, 0, kRsaBits}};
  return world.provider.putFile(kContainerMapFile, sim::Input::of(records));
}

ResultCode addRoot(World world) {
  return world.provider.putFile(kRootsFile, packed(bundleOf({logonCertificate(), otherCertificate()})));
}

ResultCode storeCertificate(World world) {
  return world.provider.putFile(kNewCertificateFile, packed(otherCertificate()));
}

// ---- Keys ----

template <sim::KeySlot kKey>
ResultCode importKey(World world) {
  static const Bytes blob = privateBlob(sim::RsaKey::generate(kRsaBits), kKey.keySpec);
  return world.provider.importKey(kKey, blob);
}

ResultCode deleteContainer(World world) { return world.provider.deleteContainer(kRsaKey.container); }

void addNeighbourKey(World world) { sim::mustSucceed(importKey<kNeighbourKey>(world), "importing a second key"); }

// ---- PINs ----

ResultCode changePin(World world) {
  return world.provider.changePin(sim::factoryPin(world.model, sim::kUser), kNewPin).status;
}

ResultCode unblock(World world) { return world.provider.unblockAsAdmin(sim::factoryAdminKey(), kNewPin).status; }

ResultCode unblockWithPuk(World world) {
  return world.provider.unblockWithPuk(sim::kPukHolder, world.card.secret(sim::kPukHolder), kNewPin, sim::kSigner)
      .status;
}

void blockSigner(World world) { dynamic_cast<sim::md::MdCard&>(world.card).setTriesLeft(sim::kSigner, 0); }

Bytes newAdminKey() { return sim::fromHex("0123456789ABCDEF 23456789ABCDEF01 456789ABCDEF0123"); }

ResultCode changeAdminKey(World world) {
  return world.provider.changeAdminKey(sim::factoryAdminKey(), newAdminKey()).status;
}

// The PUK is derived from the key itself, so the library needs more than a response.
ResultCode changeLinkedAdminKey(World world) {
  std::wstring user = wszCARD_USER_ADMIN;
  sim::Input oldKey = sim::factoryAdminKey();
  sim::Input newKey = newAdminKey();
  return world.provider.call(&CARD_DATA::pfnCardChangeAuthenticator, user.data(), oldKey.data(), oldKey.size(),
                             newKey.data(), newKey.size(), 0, CARD_AUTHENTICATE_PIN_PIN, nullptr);
}

void linkPins(World world) { dynamic_cast<sim::md::MdCard&>(world.card).linkPins(); }

constexpr bool always(const sim::Model&) { return true; }
constexpr bool hasCurve(const sim::Model& model) { return model.hasCurve(kCurveBits); }
constexpr bool isCommonCriteria(const sim::Model& model) { return model.isStaticProfile(); }

constexpr Write kWrites[] = {
    {"OverwriteFile", "file mscp/note", fill<kNoteFile, kNoteSize>},
    {"OverwritePrivateFile", "file mscp/secret", fillPrivateFile},
    {"GrowFile", "file mscp/note", fill<kNoteFile, 2 * kNoteSize>},
    {"ShrinkFile", "file mscp/note", fill<kNoteFile, 1>},
    {"CreateFile", "file mscp/new", fill<kNewFile, kNoteSize>},
    {"DeleteFile", "file mscp/note", [](World world) { return world.provider.deleteFile(kNoteFile); }},
    {"CreateDirectory", "directory extra", [](World world) { return world.provider.createDirectory(kNewDirectory); }},
    {"DeleteDirectory", "directory spare", [](World world) { return world.provider.deleteDirectory(kSpareDirectory); }},
    {"RaiseMarker", "file cardcf", raiseMarker},
    {"ExtendContainerMap", "file mscp/cmapfile", extendContainerMap},
    {"AddRoot", "file mscp/msroots", addRoot},
    {"StoreCertificate", "file mscp/ksc00", storeCertificate, always, addNeighbourKey},
    {"DeleteCertificate", "file mscp/kxc00", [](World world) { return world.provider.deleteFile(kCertificateFile); }},
    {"GenerateRsaKey", "key", [](World world) { return world.provider.generateKey(kNewKey, kRsaBits); }},
    {"GenerateEcKey", "key",
     [](World world) {
       return world.provider.generateKey({kFreeContainer, AT_ECDHE_P256}, kCurveBits);
     },
     hasCurve},
    {"ImportKeyBesideAnother", "key", importKey<kNeighbourKey>},
    {"ReplaceKey", "key", importKey<kRsaKey>, always, [](World) {}, deleteContainer},
    {"DeleteContainer", "key", deleteContainer, always, addNeighbourKey},
    {"ChangePin", "PIN 1", changePin},
    {"UnblockPin", "PIN 1", unblock},
    {"UnblockWithPuk", "PIN 3", unblockWithPuk, isCommonCriteria, blockSigner},
    {"ChangeAdminKey", "PIN 2", changeAdminKey},
    {"ChangeLinkedPins", "PIN 3", changePin, isCommonCriteria, linkPins},
    {"ChangeLinkedAdminKey", "PIN 4", changeLinkedAdminKey, isCommonCriteria, linkPins},
};

}  // namespace

void furnishForWrites(sim::Provider& provider, const sim::Model& model) {
  furnish(provider, model);
  sim::mustSucceed(provider.putFile(kPrivateFile, Bytes(kPrivateFileSize, 'S'), UserReadWriteAc), "writing a file");
  for (const char* directory : {kSpareDirectory, "fillers"}) {
    sim::mustSucceed(provider.createDirectory(directory), "creating a directory");
  }
  for (int filler = 0; filler < kFillers; ++filler) {
    sim::mustSucceed(provider.putFile("mscp/f" + std::to_string(filler), "filler"), "writing a file");
  }
}

std::span<const Write> writes() { return kWrites; }

}  // namespace support
