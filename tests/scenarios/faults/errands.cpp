/*
 * Brings a card into a known state of use and supplies sequences of provider calls to run against
 * it. `furnish` logs in, puts keys into the fixed slots and writes the files, and the functions in
 * `kErrands` rely on those slots and paths. `errandsFor` picks the rows that suit a model, and
 * `readingErrandsFor` narrows that list to those that leave the card as it was. The RSA key and
 * the certificate are made once and shared, so that the host can encrypt for the key that it has
 * imported.
 */
#include "tests/scenarios/faults/errands.h"

#include "sim/common/bytes.h"
#include "sim/common/ec.h"
#include "sim/common/rsa.h"
#include "tests/support/certificates.h"

namespace support {
namespace {

using sim::Bytes;
using sim::Model;
using sim::Provider;
using sim::ResultCode;

// Encrypts for `rsaKey()` on the host, so the card can decrypt this only while `kRsaKey` holds
// that same key. The context borrows the key, hence the deleter that does nothing: `rsaKey()` goes
// on owning it.
Bytes ciphertext() {
  const auto context = sim::libcrypto::beginOperation({rsaKey().get(), [](EVP_PKEY*) {}}, EVP_PKEY_encrypt_init);
  const Bytes message = sim::bytesOf("a session key");
  Bytes block(rsaKey().size());
  // Goes in as the room in the block and comes out as the length written. An RSA ciphertext is as
  // long as the modulus, 256 bytes for 2048 bits, so the block needs no trimming.
  size_t size = block.size();
  sim::libcrypto::check(EVP_PKEY_encrypt(context.get(), block.data(), &size, message.data(), message.size()) > 0);
  return block;
}

// A record's position is its container's index, so the order must follow `kRsaKey` (0) and
// `kAgreementKey` (1). Both are exchange keys, which is why the size stands in the last field and
// the one for signature keys is 0.
Bytes containerMap(const Model& model) {
  const CONTAINER_MAP_RECORD records[] = {
      {L"logon", CONTAINER_MAP_VALID_CONTAINER | CONTAINER_MAP_DEFAULT_CONTAINER, 0, 0, kRsaBits},
      {L"agreement", CONTAINER_MAP_VALID_CONTAINER, 0, 0, kCurveBits}};
  // Without the curve `furnish` makes no second key, so the map must not list one.
  return model.hasCurve(kCurveBits) ? sim::Input::of(records).bytes() : sim::Input::of(records[0]).bytes();
}

// Every call has been made by then, whatever became of the one before it.
ResultCode firstFailure(std::initializer_list<ResultCode> results) {
  // A braced list is evaluated from left to right, so callers can count on their calls running in
  // the order written. For ok, failed, failed this finds the second; when all are ok, a default
  // `ResultCode` stands for success.
  const auto* failure = std::ranges::find(results, false, &ResultCode::ok);
  return failure != results.end() ? *failure : ResultCode();
}

std::string_view userPin(const Model& model) { return sim::factoryPin(model, sim::kUser); }
// What is signed does not matter here, only that it has the length of a SHA-256 digest, 32 bytes.
Bytes digest() { return sim::digest(sim::Hash::kSha256, {}); }

ResultCode browse(Provider& provider, const Model&) {
  return firstFailure({provider.listFiles().status, provider.listFiles("mscp").status,
                       provider.fileInfo(kNoteFile).status, provider.readFile(kNoteFile).status,
                       provider.readFile("cardid").status, provider.readFile("cardcf").status,
                       provider.freeSpace().status});
}

// All three files come from `furnish`, so on a bare card this fails.
ResultCode readCertificates(Provider& provider, const Model&) {
  return firstFailure({provider.readFile("mscp/cmapfile").status, provider.readFile(kCertificateFile).status,
                       provider.readFile("mscp/msroots").status});
}

// No model has them all, so only the last must be there.
ResultCode readCardProperties(Provider& provider, const Model&) {
  for (const wchar_t* name : std::initializer_list<const wchar_t*>{
           CP_CARD_READ_ONLY, CP_CARD_CACHE_MODE, CP_CARD_SERIAL_NO, CP_CARD_LIST_PINS, CP_CARD_AUTHENTICATED_STATE,
           CP_SUPPORTS_WIN_X509_ENROLLMENT, CP_KEY_IMPORT_SUPPORT, L"Card Version", L"Card Free Memory",
           L"Card Touch Sense Feature", L"Card Data User", L"Container OBKG", L"Import Allowed", L"Card PKI Off"}) {
    provider.getProperty(name);
  }
  CARD_CAPABILITIES capabilities{CARD_CAPABILITIES_CURRENT_VERSION};
  CARD_KEY_SIZES sizes{CARD_KEY_SIZES_CURRENT_VERSION};
  // The results are dropped here too, so a model without the curve may refuse the sizes for the
  // agreement key's spec and the errand still succeeds.
  provider.call(&CARD_DATA::pfnCardQueryCapabilities, &capabilities);
  for (const DWORD spec : {kRsaKey.keySpec, kAgreementKey.keySpec})
    provider.call(&CARD_DATA::pfnCardQueryKeySizes, spec, 0, &sizes);
  return provider.getProperty(CP_CARD_GUID).status;
}

// Only `pinInfo` for the user decides the outcome. The loop is there to make the calls, and a role
// or property that the card refuses does no harm.
ResultCode readPinProperties(Provider& provider, const Model& model) {
  for (const PIN_ID role : {PIN_ID{ROLE_USER}, PIN_ID{ROLE_ADMIN}, static_cast<PIN_ID>(model.roles)}) {
    for (const wchar_t* name :
         std::initializer_list<const wchar_t*>{CP_CARD_PIN_STRENGTH_VERIFY, CP_CARD_PIN_STRENGTH_CHANGE, L"PIN Policy",
                                               L"PIN Try Counter", L"Change PIN First"}) {
      provider.getProperty(name, role);
    }
  }
  return provider.pinInfo(ROLE_USER).status;
}

// Asks about an empty container as well as the two in use. Those first calls may fail and are not
// counted; only the RSA key and its PIN identifier must be there.
ResultCode readKeys(Provider& provider, const Model&) {
  provider.publicKey(kAgreementKey);
  provider.publicKey({kFreeContainer, AT_SIGNATURE});
  for (const wchar_t* name : {L"PIN Identifier Extended", L"TS Container", L"Container OBKG"}) {
    provider.getContainerProperty(kRsaKey.container, name);
  }
  return firstFailure({provider.publicKey(kRsaKey).status,
                       provider.getContainerProperty(kRsaKey.container, CCP_PIN_IDENTIFIER).status});
}

// The PSS signature is asked for, but a refusal does not fail the errand.
ResultCode useRsaKey(Provider& provider, const Model&) {
  provider.signPss(kRsaKey, sim::Hash::kSha256, digest(), digest().size());
  return firstFailure({provider.sign(kRsaKey, sim::Hash::kSha256, digest()).status,
                       provider.decrypt(kRsaKey.container, ciphertext()).status});
}

ResultCode agree(Provider& provider, const Model&) {
  const BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDH_PUBLIC_P256_MAGIC, sim::coordinateSize(kCurveBits)};
  // Any valid point on the curve will do as the other side, so one key is generated at first use
  // and kept.
  static const sim::EcKey peer = sim::EcKey::generate(kCurveBits);
  // The header is followed by X and then Y, so for P-256 the blob has 8 + 32 + 32 = 72 bytes.
  // `agreement` only points into it, so it must live until the call returns.
  sim::Input blob = sim::join({sim::Input::of(header).bytes(), peer.x(), peer.y()});
  CARD_DH_AGREEMENT_INFO agreement{CARD_DH_AGREEMENT_INFO_VERSION, kAgreementKey.container, 0, blob.size(),
                                   blob.data()};
  // A card may leave this entry empty, and calling through a null pointer would crash.
  if (provider.data().pfnCardConstructDHAgreement == nullptr) return SCARD_E_UNSUPPORTED_FEATURE;
  // On success the card holds a secret under the index that it puts into `agreement`. It is
  // destroyed at once, or repeated runs would pile them up; after a failure there is no index to
  // destroy.
  const ResultCode status = provider.call(&CARD_DATA::pfnCardConstructDHAgreement, &agreement);
  return status.ok() ? provider.call(&CARD_DATA::pfnCardDestroyDHAgreement, agreement.bSecretAgreementIndex, 0)
                     : status;
}

// The order matters: the directory must exist before its file, and be empty again before it is
// deleted. What remains changed is the note, from 300 bytes to 700, and the counter of files.
ResultCode editFiles(Provider& provider, const Model&) {
  return firstFailure({provider.createDirectory("extra"), provider.putFile("extra/new", "short"),
                       provider.writeFile(kNoteFile, Bytes(700, 'n')), provider.bump(Provider::Freshness::kFiles),
                       provider.deleteFile("extra/new"), provider.deleteDirectory("extra")});
}

ResultCode renewCertificate(Provider& provider, const Model&) {
  return firstFailure({provider.deleteFile(kCertificateFile), provider.putFile(kCertificateFile, logonCertificate())});
}

// Through the entry that every version of the interface has: a card can talk the library down to an older one.
ResultCode createKey(Provider& provider, sim::KeySlot key, DWORD bits, sim::Input blob = {}) {
  // The blob alone chooses between importing and generating. `replaceKey` passes one with 0 bits;
  // the others pass a size and no blob.
  const DWORD how = blob.size() == 0 ? CARD_CREATE_CONTAINER_KEY_GEN : CARD_CREATE_CONTAINER_KEY_IMPORT;
  return provider.call(&CARD_DATA::pfnCardCreateContainer, key.container, how, key.keySpec, bits, blob.data());
}

// `created` is an argument, so the key has been made before any call in here. The container is
// deleted even if reading or signing failed, which leaves it free for the next errand.
ResultCode tryKey(Provider& provider, sim::KeySlot key, ResultCode created) {
  return firstFailure({created, provider.publicKey(key).status, provider.sign(key, sim::Hash::kSha256, digest()).status,
                       provider.deleteContainer(key.container)});
}

ResultCode generateRsaKey(Provider& provider, const Model&) {
  constexpr sim::KeySlot kKey{kFreeContainer, AT_SIGNATURE};
  return tryKey(provider, kKey, createKey(provider, kKey, kRsaBits));
}

ResultCode generateEcKey(Provider& provider, const Model&) {
  constexpr sim::KeySlot kKey{kFreeContainer, AT_ECDSA_P256};
  return tryKey(provider, kKey, createKey(provider, kKey, kCurveBits));
}

// Imports the same key that `furnish` did, so that `ciphertext()` still fits the card afterwards.
ResultCode replaceKey(Provider& provider, const Model&) {
  return createKey(provider, kRsaKey, 0, rsaKey().privateKeyBlob());
}

// The wrong PIN is meant to be refused, and its result is dropped. Afterwards the user's PIN is
// `kNewPin`, so `logInUser` no longer fits this card.
ResultCode changePin(Provider& provider, const Model& model) {
  provider.login("wrong PIN");
  return firstFailure({provider.changePin(userPin(model), kNewPin).status, provider.logout()});
}

// A static profile is unblocked by the holder of the PUK, other models with the admin key. Either
// way the PIN becomes `kNewPin`.
ResultCode unblock(Provider& provider, const Model& model) {
  if (!model.isStaticProfile()) return provider.unblockAsAdmin(sim::factoryAdminKey(), kNewPin).status;
  return provider.unblockWithPuk(sim::kPukHolder, sim::factoryPin(model, sim::kPukHolder), kNewPin, sim::kSigner)
      .status;
}

// Logs in first, since the settings are the administrator's. The first two properties are written
// back as they were read, and the results of all three are ignored. The admin key is changed last;
// from then on the factory one is no longer valid.
ResultCode administer(Provider& provider, const Model&) {
  const ResultCode loggedIn = provider.loginAdmin(sim::factoryAdminKey()).status;
  provider.setProperty(CP_CARD_PIN_INFO, sim::Input::of(provider.pinInfo(ROLE_USER).value), ROLE_USER);
  provider.setProperty(L"PIN Policy", provider.getProperty(L"PIN Policy", ROLE_USER).value, ROLE_USER);
  provider.setProperty(L"Change PIN First", sim::Input::of(DWORD{1}), ROLE_USER);
  return firstFailure({loggedIn, provider.changeAdminKey(sim::factoryAdminKey(), Bytes(24, 0x42)).status});
}

ResultCode useSessionPin(Provider& provider, const Model& model) {
  const auto sessionPin = provider.makeSessionPin(userPin(model));
  if (!sessionPin.ok()) return sessionPin.status;
  return provider.login(sessionPin.value, ROLE_USER, CARD_AUTHENTICATE_SESSION_PIN).status;
}

// A plain function, because `suits` is a function pointer and cannot hold a member of `Model`.
constexpr bool hasCurve(const Model& model) { return model.hasCurve(kCurveBits); }

// A row without `suits` fits every model, and one without `changesCard` counts as changing the
// card. So an errand that only reads has to say so, and forgetting it merely keeps the errand out
// of `readingErrandsFor`.
constexpr Errand kErrands[] = {
    {.name = "browse", .run = browse, .changesCard = false},
    {.name = "read certificates", .run = readCertificates, .changesCard = false},
    {.name = "read card properties", .run = readCardProperties, .changesCard = false},
    {.name = "read PIN properties", .run = readPinProperties, .changesCard = false},
    {.name = "read keys", .run = readKeys, .changesCard = false},
    {.name = "sign and decrypt", .run = useRsaKey, .changesCard = false},
    {.name = "agree", .run = agree, .suits = hasCurve, .changesCard = false},
    {"edit files", editFiles},
    {"renew the certificate", renewCertificate},
    {"generate an RSA key", generateRsaKey},
    {"generate an EC key", generateEcKey, hasCurve},
    {"replace a key", replaceKey},
    {"change the PIN", changePin},
    {"unblock", unblock},
    {"administer", administer},
    {"use a session PIN", useSessionPin, [](const Model& model) { return model.sessionPins; }},
};

}  // namespace

// Generated once in each process, so two processes have different keys.
const sim::RsaKey& rsaKey() {
  static const sim::RsaKey key = sim::RsaKey::generate(kRsaBits);
  return key;
}

// The two extensions mark it as a certificate for smart card logon and name the user that it
// stands for.
const Bytes& logonCertificate() {
  static const Bytes certificate =
      certify(rsaKey().get(), {.extensions = {{"extendedKeyUsage", "msSmartcardLogin"},
                                              {"subjectAltName", "otherName:msUPN;UTF8:ann@example.test"}}});
  return certificate;
}

// The login comes first because the rest changes the card. Each key step throws before the next
// begins, but the four files are all attempted before a failure among them throws.
void furnish(Provider& provider, const Model& model) {
  sim::mustSucceed(logInUser(provider, model, false), "logging in");
  sim::mustSucceed(replaceKey(provider, model), "importing a key");
  if (hasCurve(model)) sim::mustSucceed(createKey(provider, kAgreementKey, kCurveBits), "generating a key");
  sim::mustSucceed(firstFailure({provider.putFile("mscp/cmapfile", containerMap(model)),
                                 provider.putFile(kCertificateFile, packed(logonCertificate())),
                                 provider.putFile("mscp/msroots", packed(bundleOf({logonCertificate()}))),
                                 provider.putFile(kNoteFile, Bytes(300, 'N'))}),
                   "writing files");
}

// With a PIN pad the PIN is typed at the reader, so an empty one is passed.
ResultCode logInUser(Provider& provider, const Model& model, bool onPinPad) {
  return provider.login(onPinPad ? "" : userPin(model)).status;
}

std::vector<Errand> errandsFor(const Model& model) {
  std::vector<Errand> errands;
  std::ranges::copy_if(kErrands, std::back_inserter(errands), [&](const Errand& each) { return each.suits(model); });
  return errands;
}

// For a model with neither the curve nor session PINs, 13 of the 16 rows suit, and 6 of those only
// read.
std::vector<Errand> readingErrandsFor(const Model& model) {
  std::vector<Errand> errands = errandsFor(model);
  std::erase_if(errands, [](const Errand& each) { return each.changesCard; });
  return errands;
}

}  // namespace support
