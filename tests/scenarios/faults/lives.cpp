#include "tests/scenarios/faults/lives.h"

#include "sim/common/bytes.h"
#include "tests/scenarios/faults/errands.h"
#include "tests/scenarios/faults/injection.h"
#include "tests/scenarios/faults/ledger.h"
#include "tests/support/keys.h"

namespace support {
namespace {

using sim::Bytes;
using sim::Input;
using sim::ResultCode;
using Outcome = sim::Result<Bytes>;
using World = const Step::World&;

constexpr sim::Hash kHash = sim::Hash::kSha256;
constexpr sim::KeySlot kNewRsaKey{kFreeContainer, AT_SIGNATURE};
constexpr sim::KeySlot kNewEcKey{kFreeContainer, AT_ECDSA_P256};
constexpr char kNewCertificateFile[] = "mscp/ksc02";

Bytes digest() { return sim::digest(kHash, {}); }
Bytes verdict(bool holds) { return {holds}; }

template <typename Record>
Outcome bytesIn(const sim::Result<Record>& result) {
  return {result.status, Input::of(result.value).bytes()};
}

// A second attempt may find that the first has had its effect.
ResultCode allowing(ResultCode done, ResultCode status) {
  return status == done && Ledger::hasRefused() ? ResultCode() : status;
}

// ---- Files ----

Outcome readNote(World world) { return world.provider.readFile(kNoteFile); }

Outcome growNote(World world) {
  const ResultCode status = world.provider.writeFile(kNoteFile, Bytes(400, 'n'));
  return {status, world.card.namedFile("mscp", "note").value_or(Bytes())};
}

Outcome listFiles(World world) {
  const auto names = world.provider.listFiles("mscp");
  Outcome outcome{names.status};
  for (const std::string& name : names.value) sim::append(outcome.value, sim::bytesOf(name + " "));
  return outcome;
}

template <const char* kPath>
Outcome read(World world) {
  return world.provider.readFile(kPath);
}

constexpr char kMapFile[] = "mscp/cmapfile";

Outcome storeCertificate(World world) { return {world.provider.putFile(kNewCertificateFile, logonCertificate())}; }

// ---- Keys ----

Outcome sign(World world) { return world.provider.sign(kRsaKey, kHash, digest()); }

Outcome decrypt(World world) {
  static const Bytes block = PublicKey(publicBlob(rsaKey(), AT_KEYEXCHANGE)).encrypt(digest());
  return world.provider.decrypt(kRsaKey.container, block);
}

Outcome importRsaKey(World world) {
  static const Bytes blob = privateBlob(rsaKey(), AT_SIGNATURE);
  return {world.provider.importKey(kNewRsaKey, blob)};
}

template <sim::KeySlot kKey>
Outcome signWithNewKey(World world) {
  const Outcome key = world.provider.publicKey(kKey);
  if (!key.ok() || key.value.empty()) return key;
  const Outcome signature = world.provider.sign(kKey, kHash, digest());
  return {signature.status, verdict(signature.ok() && PublicKey(key.value).verifies(kHash, digest(), signature.value))};
}

Outcome deleteNewKey(World world) {
  return {allowing(SCARD_E_NO_KEY_CONTAINER, world.provider.deleteContainer(kFreeContainer))};
}

Outcome agreeAndDerive(World world) {
  static const sim::EcKey peer = sim::EcKey::generate(kCurveBits);
  const auto agreement = agree(world.provider, kAgreementKey.container, peer);
  if (!agreement.ok()) return {agreement.status};
  return deriveKey(world.provider, agreement.value, BCRYPT_KDF_HASH, {kdfHash(BCRYPT_SHA256_ALGORITHM)});
}

Outcome inject(World world) {
  sim::Provider server;
  Ledger::watch(server.data());
  if (const ResultCode status = server.acquire(); !status.ok()) return {status};
  const Outcome encrypted = encryptedKeyPair(server);
  return {encrypted.ok() ? injectKeyPair(world.provider, encrypted.value) : encrypted.status, encrypted.value};
}

// ---- PINs ----

Outcome bind(World world) {
  const ResultCode status = world.provider.acquire();
  return {status, verdict(world.provider.data().pfnCardConstructDHAgreement != nullptr)};
}

Outcome userState(World world, ResultCode status) {
  return {status, sim::join({world.card.secret(sim::kUser), verdict(world.card.isLoggedIn(sim::kUser))})};
}

Outcome logIn(World world) {
  const int tries = world.card.triesLeft(sim::kUser);
  const ResultCode status = world.provider.login(world.card.secret(sim::kUser)).status;
  EXPECT_GE(world.card.triesLeft(sim::kUser), tries) << "the right PIN has cost a try";
  return {status, verdict(world.card.isLoggedIn(sim::kUser))};
}

Outcome changePin(World world) {
  if (sim::equal(world.card.secret(sim::kUser), sim::bytesOf(kNewPin))) return userState(world, ERROR_SUCCESS);
  return userState(world, world.provider.changePin(world.card.secret(sim::kUser), kNewPin).status);
}

// The outcome is the PIN that the card has afterwards.
Outcome tryWeakPin(World world) {
  const ResultCode status = world.provider.changePin(world.card.secret(sim::kUser), "1").status;
  const bool refused = status == SCARD_E_INVALID_PARAMETER || status == ERROR_PASSWORD_RESTRICTION;
  return {refused ? ResultCode() : status, world.card.secret(sim::kUser)};
}

Outcome unblock(World world) {
  const ResultCode status = world.provider.unblockAsAdmin(sim::factoryAdminKey(), "Zt4-pL9q").status;
  return {status, world.card.secret(sim::kUser)};
}

Outcome useSessionPin(World world) {
  const Outcome sessionPin = world.provider.makeSessionPin(world.card.secret(sim::kUser));
  if (!sessionPin.ok()) return sessionPin;
  return userState(world, world.provider.login(sessionPin.value, ROLE_USER, CARD_AUTHENTICATE_SESSION_PIN).status);
}

constexpr Step kWholeSteps[] = {{"sign", sign}, {"write a file", growNote}, {"read it back", readNote}};

constexpr Step kReadingSteps[] = {
    {"read the identifier", [](World world) { return world.provider.getProperty(CP_CARD_GUID); }},
    {"read the PIN list", [](World world) { return world.provider.getProperty(CP_CARD_LIST_PINS); }},
    {"read the PIN information", [](World world) { return bytesIn(world.provider.pinInfo(ROLE_USER)); }},
    {"read the PIN policy", [](World world) { return world.provider.getProperty(L"PIN Policy", ROLE_USER); }},
    {"read the key sizes", [](World world) { return world.provider.getProperty(CP_CARD_KEYSIZES, AT_SIGNATURE); }},
    {"read the free space", [](World world) { return bytesIn(world.provider.freeSpace()); }},
    {"list the files", listFiles},
    {"read the container map", read<kMapFile>},
    {"read the certificate", read<kCertificateFile>},
    {"read the public key", [](World world) { return world.provider.publicKey(kRsaKey); }},
    {"read the key's PIN",
     [](World world) { return world.provider.getContainerProperty(kRsaKey.container, CCP_PIN_IDENTIFIER); }},
    {"decrypt", decrypt},
};

constexpr Step kEnrollingSteps[] = {
    {"import a key", importRsaKey},
    {"store its certificate", storeCertificate},
    {"tell other caches",
     [](World world) { return Outcome{world.provider.bump(sim::Provider::Freshness::kContainers)}; }},
    {"read the certificate", read<kNewCertificateFile>},
    {"sign", signWithNewKey<kNewRsaKey>},
    {"delete the key", deleteNewKey},
    {"count the containers",
     [](World world) {
       const auto space = world.provider.freeSpace();
       return Outcome{space.status, Input::of(space.value.dwKeyContainersAvailable).bytes()};
     }},
};

constexpr Step kCurveSteps[] = {
    {"generate a key", [](World world) { return Outcome{world.provider.generateKey(kNewEcKey, kCurveBits)}; }},
    {"sign", signWithNewKey<kNewEcKey>},
    {"agree on a key", agreeAndDerive},
};

constexpr Step kPinSteps[] = {
    {"try a weak PIN", tryWeakPin},
    {"change the PIN", changePin},
    {"log out", [](World world) { return userState(world, world.provider.logout()); }},
    {"unblock", unblock},
    {"use a session PIN", useSessionPin},
};

constexpr Step kInjectionSteps[] = {{"inject a key", inject}, {"sign", signWithNewKey<kNewRsaKey>}};

}  // namespace

constinit const Step kBind{"bind", bind};
constinit const Step kLogIn{"log in", logIn};

constinit const Life kWholeLife{kWholeSteps, true};
constinit const Life kReadingLife{kReadingSteps};
constinit const Life kEnrollingLife{kEnrollingSteps};
constinit const Life kCurveLife{kCurveSteps};
constinit const Life kPinLife{kPinSteps};
constinit const Life kInjectionLife{kInjectionSteps};

}  // namespace support
