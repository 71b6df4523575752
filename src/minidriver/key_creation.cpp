#include "minidriver/key_creation.h"

#include "crypto/random.h"
#include "minidriver/caller.h"
#include "minidriver/key_blobs.h"
#include "minidriver/key_kinds.h"
#include "minidriver/login.h"
#include "minidriver/object_lookup.h"
#include "ostrel/keys/new_key.h"
#include "tool/base/big_endian.h"
#include "tool/host/process.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr size_t kKeyIdLength = 16;
constexpr size_t kP521Bits = 521;

// What the templates of all new private keys have in common.
Status addCommonAttributes(const NewKeyRequest& key, uint32_t keyType, ATT_TEMPLATE& attributes) {
  std::array<uint32_t, 2> random{};
  TRY(cryptoRandom(mutableBytesOf(random)));
  const auto id = FixedString<kKeyIdLength + 1>::format("%08x%08x", random[0], random[1]);
  const uint32_t index = key.containerIndex;

  TRY(tmplAddULongs(attributes, {{CKA_TOKEN, true},
                                 {CKA_PRIVATE, true},
                                 {CKA_CLASS, CKO_PRIVATE_KEY},
                                 {CKA_KEY_TYPE, keyType},
                                 {CKA_SIGN, true},
                                 {CKA_SIGN_RECOVER, true},
                                 {VKCKA_CAPI_KEYSIGNATURE, key.signature},
                                 {CKA_EXTRACTABLE, false},
                                 {CKA_SENSITIVE, true},
                                 {VKCKA_PIN_ROLE_ID, cmPinIdToUserType(key.pinId)}}));
  tmplMarkExplicit(attributes, VKCKA_PIN_ROLE_ID);
  TRY(tmplAddBytes(attributes, CKA_ID, asBytes(id.view())));
  TRY(tmplAdd(attributes, VKCKA_CAPI_KEY_CONTAINER));
  return tmplAddBytes(attributes, VKCKA_CONTAINER_INDEX, bytesOf(index));
}

Status requireNeededLogin(PkcsToken& token, const NewKeyRequest& key) {
  PinId needed = 0;
  TRY(token.cardmdEngine->getNeededLoginPin(token, key, needed));
  const bool allowed = needed == key.pinId || cmIsCmckProcess() || cmRoleAuthenticated(token, needed);
  return allowed ? kOk : kScardSecurityViolation;
}

Status deleteOldKey(PkcsToken& token, const NewKeyRequest& key, bool retry) {
  // A .NET card would delete the other half too, and overwrites a key without being asked.
  EngineHandle other = 0;
  if (token.osr.isNet) {
    const Status rv = token.cardmdEngine->getKeyHandle(token, key.containerIndex, !key.signature, other, nullptr);
    if (rv != kScardNoKeyContainer) return rv;
  }
  const Status rv = cmDeleteContainerKey(token, key.containerIndex, key.signature);
  return rv != kOk && retry ? cmDeleteContainerKey(token, key.containerIndex, key.signature) : rv;
}

// Deletes the key that is to be replaced, but only after every check that the host can make of the new one.
Status makeWay(PkcsToken& token, const NewKeyRequest& key, ATT_TEMPLATE& attributes, bool generate) {
  const uint32_t keyType = tmplGetULong(attributes, CKA_KEY_TYPE);
  TRY(tmplCheckClass(attributes, CKO_PRIVATE_KEY, keyType, generate ? kAttRequiredToGenerate : kAttRequiredToCreate,
                     generate ? kAttForbiddenToGenerate : kAttForbiddenToCreate));
  TRY(requireNeededLogin(token, key));

  PKCS_OBJECT* old = nullptr;
  const Status found = cmPkiGetKey(token, key.containerIndex, key.signature, old);
  if (found == kScardNoKeyContainer) return kOk;
  TRY(found);
  TRY(checkNewKey(token, attributes, key.bits, generate));
  return deleteOldKey(token, key, keyType == CKK_EC);
}

// A key that the caller is told has failed must not stay on the card.
Status adoptKey(PkcsToken& token, EngineHandle handle) {
  if (obFindByEngineHandle(token, handle) || obCreate(token, handle)) return kOk;
  ignoreStatus(token.engine->destroyObject(token, handle));
  return CKR_HOST_MEMORY;
}

Status importKey(PkcsToken& token, const NewKeyRequest& key, ATT_TEMPLATE& attributes) {
  EngineHandle created = 0;
  TRY(makeWay(token, key, attributes, false));
  TRY(token.engine->createObject(token, attributes, created));
  return adoptKey(token, created);
}

Status cmBuildKeyTemplate(const NewKeyRequest& key, bool generated, ATT_TEMPLATE& attributes) {
  TRY(addCommonAttributes(key, CKK_RSA, attributes));
  TRY(tmplAdd(attributes, CKA_LABEL));
  TRY(tmplAdd(attributes, CKA_SUBJECT));
  return tmplAddULongs(attributes, {{CKA_DECRYPT, !key.signature},
                                    {CKA_UNWRAP, !key.signature},
                                    {CKA_ALWAYS_SENSITIVE, generated},
                                    {CKA_NEVER_EXTRACTABLE, generated}});
}

Status cmImportRsaKey(PkcsToken& token, const NewKeyRequest& key, const RSA_KEY& pair) {
  const RsaNumbers<ByteView> numbers = rsaGetKeyComponents(pair);
  ByteArray<sizeof(pair.publicExponent)> exponent{};
  toolU32ToBytes(exponent, pair.publicExponent);
  const std::pair<uint32_t, ByteView> components[] = {
      {CKA_PUBLIC_EXPONENT, toolSkipLeadingZeros(exponent)},
      {CKA_MODULUS, numbers.modulus},
      {CKA_PRIVATE_EXPONENT, numbers.privateExponent},
      {CKA_PRIME_1, numbers.prime1},
      {CKA_PRIME_2, numbers.prime2},
      {CKA_EXPONENT_1, numbers.exponent1},
      {CKA_EXPONENT_2, numbers.exponent2},
      {CKA_COEFFICIENT, numbers.coefficient},
  };

  ATT_TEMPLATE attributes;
  TRY(cmBuildKeyTemplate(key, false, attributes));
  for (const auto& [type, value] : components) TRY(tmplAddBytes(attributes, type, value));
  return importKey(token, key, attributes);
}

Status cmGenerateRsaKey(PkcsToken& token, const NewKeyRequest& key, bool onCard) {
  if (!onCard) {
    RSA_KEY pair;
    TRY(rsaGenerateKey(pair, key.bits, kRsaDefaultExponent));
    return cmImportRsaKey(token, key, pair);
  }
  ATT_TEMPLATE attributes;
  KeyPairHandles created;
  TRY(cmBuildKeyTemplate(key, true, attributes));
  TRY(makeWay(token, key, attributes, true));
  TRY(token.engine->genKeyPair(token, key.bits, attributes, kRsaDefaultExponent, created));
  return adoptKey(token, created.privateKey);
}

Status importRsaBlob(PkcsToken& token, const ContainerRequest& request) {
  ByteView blob;
  ALG_ID algorithm = 0;
  size_t bits = 0;
  TRY(callerRsaPrivateBlob(request.keyData, blob));
  TRY(describeRsaPrivateBlob(blob, algorithm, bits));
  if (algorithm != CALG_RSA_SIGN && algorithm != CALG_RSA_KEYX) return kScardUnsupportedFeature;
  kTrace.dec("dwKeySize", bits).message("RSA key size");

  bool onCard = false;
  RSA_KEY pair;
  TRY(cmCheckRsaKeySize(token, bits, onCard));
  TRY(readRsaPrivateBlob(blob, pair));
  const bool signature = cmIsSignatureKeySpec(cmAlgIdToKeySpec(algorithm));
  return cmImportRsaKey(token, {signature, bits, request.index, request.pinId}, pair);
}

Status readEccBlob(const void* keyData, EccBlob& key) {
  ByteView blob;
  TRY(callerEccPrivateBlob(keyData, blob));
  TRY(readEccPrivateBlob(blob, key));
  if (key.curve->bits != kP521Bits || key.scalar.front() <= 1) return kOk;
  kTrace.dec("dwKeySize", kP521Bits).secret("*d", key.scalar.first(1));
  kTrace.message(
      "The first byte of value of ECC521 curve has to be either 0x00 or 0x01 when provided value length is 66 bytes");
  return kScardInvalidParameter;
}

// For a generation only the curve and the use are filled in.
Status readEccRequest(const ContainerRequest& request, EccBlob& key) {
  if (request.import) return readEccBlob(request.keyData, key);
  TRY(cmEccCurveOid(request.keySpec, key.ecdsa, key.curve));
  return requireParameter(request.bits == 0 || request.bits == key.curve->bits);
}

Status buildEccTemplate(const NewKeyRequest& key, const EccBlob& ecc, ATT_TEMPLATE& attributes) {
  DerOidElement parameters;
  TRY(addCommonAttributes(key, CKK_EC, attributes));
  TRY(tmplAddULongs(attributes, {{CKA_DERIVE, !ecc.ecdsa}, {CKA_DECRYPT, false}, {CKA_UNWRAP, false}}));
  TRY(derEncodeOid(ecc.curve->oid, parameters));
  TRY(tmplAddBytes(attributes, CKA_EC_PARAMS, parameters));
  if (ecc.scalar.empty()) return kOk;

  DerEcPointElement point;
  TRY(derEncodeEcPoint(ecc.curve->bits, ecc.xy, point));
  TRY(tmplAddBytes(attributes, CKA_VALUE, ecc.scalar));
  return tmplAddBytes(attributes, CKA_EC_POINT, point);
}

}  // namespace

Status cmCreateContainerRsa(PkcsToken& token, const ContainerRequest& request) {
  TRY(requireUser(token));
  if (request.import) return importRsaBlob(token, request);

  bool onCard = false;
  TRY(requireParameter(cmIsRsaKeySpec(request.keySpec)));
  TRY(cmCheckRsaKeySize(token, request.bits, onCard));
  return cmGenerateRsaKey(token, {cmIsSignatureKeySpec(request.keySpec), request.bits, request.index, request.pinId},
                          onCard);
}

Status cmCreateContainerEcc(PkcsToken& token, const ContainerRequest& request) {
  TRY(requireUser(token));
  EccBlob ecc;
  TRY(readEccRequest(request, ecc));
  kTrace.dec("dwKeySize", ecc.curve->bits).message("ECC key size");
  TRY(cmCheckEccKeySize(token, *ecc.curve));
  if (!token.engine->genEccKeyPair) return kScardUnsupportedFeature;

  const NewKeyRequest key{ecc.ecdsa, ecc.curve->bits, request.index, request.pinId};
  ATT_TEMPLATE attributes;
  TRY(buildEccTemplate(key, ecc, attributes));
  if (request.import) return importKey(token, key, attributes);

  KeyPairHandles created;
  TRY(makeWay(token, key, attributes, true));
  TRY(token.engine->genEccKeyPair(token, ecc.curve->oid.data(), attributes, created));
  return adoptKey(token, created.privateKey);
}

}  // namespace vornik
