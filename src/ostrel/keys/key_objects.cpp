#include "ostrel/keys/key_objects.h"

#include "ostrel/channel/ecc.h"
#include "ostrel/channel/mutual_auth.h"
#include "ostrel/channel/send.h"
#include "ostrel/engine/card_queries.h"
#include "ostrel/engine/performance.h"
#include "ostrel/files/file_info.h"
#include "ostrel/keys/key_commands.h"
#include "ostrel/keys/key_material.h"
#include "ostrel/keys/key_queries.h"
#include "ostrel/net/net_keys.h"
#include "ostrel/objects/static_keys.h"
#include "ostrel/roles/login.h"
#include "pkcs11/object/constants.h"
#include "tool/base/big_endian.h"
#include "tool/base/clock.h"
#include "tool/base/scope_exit.h"
#include "tool/der/ec_encoding.h"
#include "tool/pcsc/status_words.h"

namespace vornik {
namespace {

constexpr uint8_t kP1GenerateInPlace = 0x02;

// The description of a new key object.
constexpr uint16_t kTagRsaKeySize = 0xDF25;
constexpr uint16_t kTagKeyUsage = 0xDF26;
constexpr uint16_t kTagNonRepudiation = 0xDF31;
constexpr uint16_t kTagEccKeySize = 0xDF34;

constexpr uint8_t kSevenConditions = 0xFF;
constexpr uint8_t kConditionUserOrAdmin = 0x18;

// The bytes of the key-container configuration, and their bit.
constexpr size_t kConfigSignatureKeys = 1;
constexpr size_t kConfigExchangeKeys = 2;
constexpr uint8_t kConfigNeedsTouch = 0x01;

constexpr uint8_t kTagPrime1 = 0x92;
constexpr uint8_t kTagPrime2 = 0x93;
constexpr uint8_t kTagCoefficient = 0x94;
constexpr uint8_t kTagExponent1 = 0x95;
constexpr uint8_t kTagExponent2 = 0x96;

constexpr uint8_t kTagCurveOid = 0x06;
constexpr uint8_t kTagCurvePrime = 0x81;
constexpr uint8_t kTagCurveA = 0x82;
constexpr uint8_t kTagCurveB = 0x83;
constexpr uint8_t kTagCurveGenerator = 0x84;
constexpr uint8_t kTagCurveOrder = 0x85;
constexpr uint8_t kTagCurveCofactor = 0x87;
constexpr uint8_t kTagPrivateScalar = 0x90;

constexpr size_t kGeneratedExponentSize = 3;

struct Component {
  uint8_t tag;
  ByteView value;
};

void addKeyReference(APDU& apdu, uint8_t tag, uint8_t keyId) {
  apduAddTag(apdu, kTagSignatureTemplate);
  apduAddInnerTagByte(apdu, tag, keyId);
}

Status osr_loadExponent(TOKEN_CONTEXT& token, uint8_t keyId, bool isPublic, const Component& component) {
  const TraceScope trace(kKeysModule);
  trace.hex("keyId", keyId).flag("isPublic", isPublic).hex("tagExp", component.tag);
  return trace.run([&] {
    APDU apdu = osr_command(token, kInsPutDataOdd, 0, kP2CurrentFile, kLeNone);
    addKeyReference(apdu, isPublic ? kTagPublicKeyId : kTagPrivateKeyId, keyId);
    apduAddTag(apdu, isPublic ? kTagPublicKey : kTagPrivateKey);
    apduAddInnerTag(apdu, component.tag, component.value);
    return osr_apduSend(token, kSmCase3 | kSmRequired, apdu);
  });
}

// Leaves out the components without a value.
Status loadComponents(TOKEN_CONTEXT& token, uint8_t keyId, bool isPublic, std::initializer_list<Component> components) {
  for (const Component& component : components) {
    if (!component.value.empty()) TRY(osr_loadExponent(token, keyId, isPublic, component));
  }
  return kOk;
}

Status loadEccHalf(TOKEN_CONTEXT& token, uint8_t keyId, bool isPublic, const EC_CURVE_INFO& curve, ByteView value) {
  OidBytes oid;
  if (!derOidFromText(curve.oid, oid)) return CKR_ARGUMENTS_BAD;
  const EccDomain& domain = curve.domain;
  return loadComponents(token, keyId, isPublic,
                        {{kTagCurveOid, oid},
                         {kTagCurvePrime, domain.p},
                         {kTagCurveA, domain.a},
                         {kTagCurveB, domain.b},
                         {kTagCurveGenerator, domain.g},
                         {kTagCurveOrder, domain.n},
                         {kTagPublicPoint, isPublic ? value : ByteView{}},
                         {kTagCurveCofactor, domain.h},
                         {kTagPrivateScalar, isPublic ? ByteView{} : value}});
}

// A card without the configuration has no sensor, and is told nothing about touches.
Status addTouchFlag(TOKEN_CONTEXT& token, KeyUsage usage, APDU& apdu) {
  KeyContainerConfig config{};
  const Status rv = osr_getKeyContainerConfig(token, config);
  if (rv == kErrNotFound) return kOk;
  TRY(rv);
  const uint8_t flags = config[usage == kUsageSignature ? kConfigSignatureKeys : kConfigExchangeKeys];
  apduAddTagByte(apdu, kTagNeedsTouch, flags & kConfigNeedsTouch ? kCardTrue : kCardFalse);
  return kOk;
}

Status osrmd_deleteKeyPairObject(TOKEN_CONTEXT& token, uint8_t keyId) {
  const TraceScope trace(kKeysModule);
  trace.hex("keyId", keyId);
  return trace.run([&] {
    forgetKey(token, keyId);
    APDU apdu = osr_command(token, kInsDeleteKey, 0, 0, kLeNone);
    addKeyReference(apdu, kTagPrivateKeyId, keyId);
    TRY(osr_apduSendEx(token, kSmCase3, StatusWord::kKeep, apdu));
    return apdu.status == kSwDataNotFound ? kOk : apduStatusToError(apdu.status);
  });
}

Status osrnet_deleteKeyPairObject(TOKEN_CONTEXT& token, uint8_t keyId) {
  return osrnet_deleteCAPIContainer(token, keyId);
}

Status overwriteEccKey(TOKEN_CONTEXT& token, uint8_t keyId, size_t bits) {
  const EC_CURVE_INFO* const curve = osr_eccGetCurve(bits);
  if (!curve) return CKR_ARGUMENTS_BAD;
  const ByteArray<eccKeyPairSize(kMaxEcCoordinateSize)> zeros{kEcPointUncompressed};
  return osr_importECCKeyPair(token, keyId, *curve, atMost(ByteView(zeros), eccKeyPairSize(curve->bytes())));
}

Status overwriteStaticKey(TOKEN_CONTEXT& token, uint8_t keyId) {
  STATIC_KEY_INFO key;
  TRY(osr_getStaticKeyBy(token, {.keyId = keyId}, key));
  if (key.keySpec == kSpecNone) return kOk;
  if (!isRole(key.roleId)) return CKR_DEVICE_ERROR;

  TRY(osr_ensureLoginRole(token, key.roleId, Ensure::kVerify));
  TRY(openChannelForKeys(token));
  return key.isEc() ? overwriteEccKey(token, keyId, key.keySize)
                    : loadEmptyRsaKeyPair(token, keyId, key.keySize, kRsaDefaultExponent);
}

}  // namespace

Status openChannelForKeys(TOKEN_CONTEXT& token) { return token.osr.isFullSmAssured() ? kOk : osr_openSM(token); }

KeySecAttr osr_buildKeySecAttr(const TOKEN_CONTEXT& token, const SmacInfo& smac, ROLES role, bool contactless) {
  const auto owner = static_cast<uint8_t>(isRole(role) ? osr_getRolePinRef(token, role) | osr_roleToNumber(role) : 0);
  KeySecAttr attribute = {
      kSevenConditions, kConditionUserOrAdmin, kConditionUserOrAdmin, 0, owner, kConditionUserOrAdmin, owner, 0};
  for (size_t condition = 1; condition < attribute.size(); ++condition) {
    attribute[condition] |= smac[2 * condition - (contactless ? 0 : 1)];
  }
  return attribute;
}

Status addKeySecAttrs(TOKEN_CONTEXT& token, ROLES role, APDU& apdu) {
  SmacInfo smac{};
  TRY(osr_GetSMACInfo(token, smac));
  if (isRole(role)) TRY(osr_learnPinRef(token, role));
  apduAddTag(apdu, kTagSecAttr, osr_buildKeySecAttr(token, smac, role, false));
  apduAddTag(apdu, kTagSecAttrCtl, osr_buildKeySecAttr(token, smac, role, true));
  return kOk;
}

Status osr_createKeyPairObject(TOKEN_CONTEXT& token, const CardKey& key) {
  const TraceScope trace(kKeysModule);
  trace.hex("role", key.role).hex("keyId", key.keyId).dec("keyBitLen", key.bits).dec("keySpec", key.keySpec);
  trace.dec("nonRepudiation", 0);
  return trace.run([&] {
    // Should an old key stay, the card refuses the new one.
    ignoreStatus(token.osr.isStaticProfile ? osr_clearKeyPairObject(token, key.keyId, true)
                                           : osr_deleteKeyPairObject(token, key.keyId));

    APDU apdu = osr_command(token, kInsPutDataOdd, 0, kP2CurrentFile, kLeMax);
    addKeyReference(apdu, kTagPrivateKeyId, key.keyId);
    apduAddTagWord(apdu, key.isEcc ? kTagEccKeySize : kTagRsaKeySize, static_cast<uint16_t>(key.bits));
    apduAddTagByte(apdu, kTagKeyUsage, usageOfSpec(key.keySpec));
    TRY(addKeySecAttrs(token, key.role, apdu));
    apduAddTagByte(apdu, kTagNonRepudiation, 0);
    TRY(addTouchFlag(token, usageOfSpec(key.keySpec), apdu));
    return osr_apduSend(token, kSmCase3 | kSmRequired, apdu);
  });
}

Status osr_deleteKeyPairObject(TOKEN_CONTEXT& token, uint8_t keyId) {
  return token.osr.isNet ? osrnet_deleteKeyPairObject(token, keyId) : osrmd_deleteKeyPairObject(token, keyId);
}

Status osr_clearKeyPairObject(TOKEN_CONTEXT& token, uint8_t keyId, bool cacheOnly) {
  const TraceScope trace(kKeysModule);
  trace.hex("keyId", keyId).flag("cacheOnly", cacheOnly);
  return trace.run([&] {
    const ScopeExit closeChannel([&] { osr_closeSM(token); });
    forgetKey(token, keyId);
    return cacheOnly ? kOk : overwriteStaticKey(token, keyId);
  });
}

Status osr_generateRSAKeyPair(TOKEN_CONTEXT& token, uint8_t keyId, size_t bits, uint32_t publicExponent) {
  ByteArray<kGeneratedExponentSize> exponent{};
  toolU32ToBytes(exponent, publicExponent);
  const TraceScope trace(kKeysModule);
  trace.hex("keyId", keyId).dec("keySize", bits).buf("pubExp", exponent);
  return trace.run([&] {
    const int64_t start = toolTickMs();
    APDU apdu = osr_command(token, kInsGenerateKeyPair, kP1GenerateInPlace, keyId, kLeNone);
    apduAddTag(apdu, kTagPublicKey);
    apduAddInnerTag(apdu, kTagPublicExponent, exponent);
    TRY(osr_apduSend(token, kSmCase3 | kSmRequired, apdu));
    reportKeyOperation(token, kPerfGenerateKeyPair, CKM_RSA_PKCS_KEY_PAIR_GEN, bits, start);
    return kOk;
  });
}

Status osr_generateECCKeyPair(TOKEN_CONTEXT& token, uint8_t keyId, const EC_CURVE_INFO& curve) {
  const TraceScope trace(kKeysModule);
  trace.hex("keyId", keyId).dec("keyBitSize", curve.bits);
  return trace.run([&] {
    // A static key has its curve already, and may refuse to be given it again.
    const Status loaded = osr_importECCKeyPair(token, keyId, curve, {});
    TRY(token.osr.isStaticProfile ? osr_allowRefusal(token, loaded) : loaded);

    const int64_t start = toolTickMs();
    APDU apdu = osr_command(token, kInsGenerateKeyPair, kP1GenerateInPlace, keyId, kLeNone);
    TRY(osr_apduSend(token, kSmCase1 | kSmRequired, apdu));
    reportKeyOperation(token, kPerfGenerateKeyPair, CKM_EC_KEY_PAIR_GEN, curve.bits, start);
    return kOk;
  });
}

Status osr_importFullRSAKeyPair(TOKEN_CONTEXT& token, uint8_t keyId, ByteView pair) {
  const TraceScope trace(kKeysModule);
  trace.hex("keyId", keyId);
  return trace.run([&] {
    RsaNumbers<ByteView> key;
    ByteView publicExponent;
    TRY(readRsaKeyPair(pair, key, publicExponent));
    const int64_t start = toolTickMs();
    TRY(loadComponents(token, keyId, false,
                       {{kTagPrime1, key.prime1},
                        {kTagPrime2, key.prime2},
                        {kTagCoefficient, key.coefficient},
                        {kTagExponent1, key.exponent1},
                        {kTagExponent2, key.exponent2}}));
    TRY(loadComponents(token, keyId, true, {{kTagModulus, key.modulus}, {kTagPublicExponent, publicExponent}}));
    reportKeyOperation(token, kPerfImportKeyPair, CKM_RSA_PKCS_KEY_PAIR_GEN, 8 * key.modulus.size(), start);
    return kOk;
  });
}

Status loadEmptyRsaKeyPair(TOKEN_CONTEXT& token, uint8_t keyId, size_t bits, uint32_t publicExponent) {
  Buffer pair;
  TRY(pair.build([&](ByteWriter& out) { out.fill(0, rsaKeyPairSize(bits) - kRsaExponentSize).u32be(publicExponent); }));
  return osr_importFullRSAKeyPair(token, keyId, pair);
}

Status osr_importECCKeyPair(TOKEN_CONTEXT& token, uint8_t keyId, const EC_CURVE_INFO& curve, ByteView pair) {
  const TraceScope trace(kKeysModule);
  trace.hex("keyId", keyId).str("curveName", curve.oid);
  return trace.run([&] {
    if (!pair.empty() && pair.size() != eccKeyPairSize(curve.bytes())) return CKR_ARGUMENTS_BAD;
    const ByteView point = atMost(pair, osr_eccPointSize(curve.bytes()));
    const int64_t start = toolTickMs();
    TRY(loadEccHalf(token, keyId, false, curve, pair.subspan(point.size())));
    TRY(loadEccHalf(token, keyId, true, curve, point));
    reportKeyOperation(token, kPerfImportKeyPair, CKM_EC_KEY_PAIR_GEN, curve.bits, start);
    return kOk;
  });
}

}  // namespace vornik
