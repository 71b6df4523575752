#include "ostrel/keys/key_queries.h"

#include "crypto/curves.h"
#include "crypto/rsa.h"
#include "ostrel/channel/ecc.h"
#include "ostrel/channel/send.h"
#include "ostrel/engine/kept_values.h"
#include "ostrel/keys/key_commands.h"
#include "ostrel/net/net_keys.h"
#include "ostrel/objects/container_records.h"
#include "tool/der/ec_encoding.h"
#include "tool/pcsc/tlv.h"

namespace vornik {
namespace {

constexpr uint16_t kTagGeneratedOnCard = 0xDF3B;
constexpr uint8_t kAuthenticationKeyId = 2;

constexpr char kKeyGenInfoSupportKey[] = "isKGenInfoSupport";
CacheKey touchCacheKey(uint8_t keyId) { return {"isTS_%X", keyId}; }
CacheKey publicKeyCacheKey(uint8_t keyId) { return {"pubm_%X", keyId}; }

// One number of a public key, and the test that it must pass whether it comes from the card or from the cache.
struct PublicNumber {
  uint8_t tag;
  bool (*isValid)(ByteView value);
};

bool isModulus(ByteView modulus) { return !modulus.empty() && modulus.size() <= MAX_RSA_MODULUS_LEN; }

bool isPoint(ByteView point) {
  const auto fits = [&](const EC_CURVE_INFO& curve) { return point.size() == osr_eccPointSize(curve.bytes()); };
  return std::ranges::any_of(eccCurves(), fits) && point.front() == kEcPointUncompressed;
}

constexpr PublicNumber kModulus{kTagModulus, isModulus};
constexpr PublicNumber kPoint{kTagPublicPoint, isPoint};

struct PublicKeyQuery {
  uint8_t keyId;
  PublicNumber number;
  uint8_t keyTemplate = kTagSignatureTemplate;
  SmFlags smFlags = kSmCase3;
};

APDU keyQuery(const TOKEN_CONTEXT& token, uint8_t keyTemplate, uint8_t keyId, uint16_t object) {
  APDU apdu = osr_command(token, kInsGetDataOdd, 0, kP2CurrentFile, kLeMax);
  apduAddTag(apdu, keyTemplate);
  apduAddInnerTagByte(apdu, kTagPublicKeyId, keyId);
  apduAddTag(apdu, object);
  return apdu;
}

// `value` stays empty when the answer has no object `tag` of one byte.
Status askFlag(TOKEN_CONTEXT& token, uint8_t keyId, uint16_t tag, std::optional<uint8_t>& value) {
  APDU apdu = keyQuery(token, kTagSignatureTemplate, keyId, tag);
  TRY(osr_apduSend(token, kSmCase4, apdu));
  ByteView found;
  if (apduFindTag(apdu.answer(), TlvScope::kTopLevel, tag, found) == kOk && found.size() == 1) value = found.front();
  return kOk;
}

Status askPublicNumber(TOKEN_CONTEXT& token, const PublicKeyQuery& query, Buffer& value) {
  APDU apdu = keyQuery(token, query.keyTemplate, query.keyId, kTagPublicKey);
  apduAddInnerTag(apdu, query.number.tag);
  TRY(osr_apduSend(token, query.smFlags, apdu));

  ByteView publicKey;
  ByteView number;
  TRY(apduFindTag(apdu.answer(), TlvScope::kTopLevel, kTagPublicKey, publicKey));
  TRY(apduFindTag(publicKey, TlvScope::kTopLevel, query.number.tag, number));
  return query.number.isValid(number) ? value.assign(number) : kErrInvalidData;
}

Status getPublicNumber(TOKEN_CONTEXT& token, TOKEN_CACHE& cache, const CacheKey& cacheKey, const PublicKeyQuery& query,
                       Buffer& value) {
  if (Buffer cached; cacheGet(cache, cacheKey, cached) && query.number.isValid(cached)) {
    value = std::move(cached);
    return kOk;
  }
  TRY(askPublicNumber(token, query, value));
  cacheSet(cache, cacheKey, value);
  return kOk;
}

Status getContainerNumber(const TraceScope& trace, TOKEN_CONTEXT& token, const PublicKeyQuery& query, Buffer& value) {
  trace.hex("keyId", query.keyId);
  return trace.run([&] {
    const Status rv = getPublicNumber(token, osr_cacheFor(token, publicKeyCacheKey(query.keyId)),
                                      publicKeyCacheKey(query.keyId), query, value);
    if (rv == kOk) trace.buf("*modulus", value);
    trace.hex("ret value", rv);
    return rv;
  });
}

bool needsTouch(TOKEN_CONTEXT& token, uint8_t keyId) {
  if (token.osr.isNet || token.osr.isVirtual) return false;
  if (const std::optional<uint32_t> cached = cacheGetU32(token.publicCache, touchCacheKey(keyId))) return *cached != 0;

  std::optional<uint8_t> flag;
  if (osr_allowRefusal(token, askFlag(token, keyId, kTagNeedsTouch, flag)) != kOk) return false;
  cacheSetU32(token.publicCache, touchCacheKey(keyId), flag == kCardTrue);
  return flag == kCardTrue;
}

}  // namespace

bool osr_isKeyProtectedTS(TOKEN_CONTEXT& token, uint8_t keyId) {
  const TraceScope trace(kKeysModule);
  trace.hex("keyId", keyId);
  return trace.run([&] {
    const bool isTS = needsTouch(token, keyId);
    trace.flag("isTS", isTS);
    return isTS;
  });
}

Status osrmd_getKeyGenInfo(TOKEN_CONTEXT& token, uint8_t keyId, bool& generated) {
  const TraceScope trace(kKeysModule);
  trace.hex("keyId", keyId);
  return trace.run([&] {
    const std::optional<uint32_t> supported = cacheGetU32(token.publicCache, kKeyGenInfoSupportKey);
    if (supported == 0U) return CKR_FUNCTION_FAILED;

    std::optional<uint8_t> flag;
    TRY(askFlag(token, keyId, kTagGeneratedOnCard, flag));
    if (!supported) cacheSetU32(token.publicCache, kKeyGenInfoSupportKey, 1);
    if (flag != kCardTrue && flag != kCardFalse) return CKR_FUNCTION_FAILED;
    generated = flag == kCardTrue;
    trace.flag("*isKeyGen", generated);
    return kOk;
  });
}

Status osr_getPubKeyModulus(TOKEN_CONTEXT& token, uint8_t keyId, KeySpec keySpec, Buffer& modulus) {
  return token.osr.isNet ? osrnet_getRsaPubKeyModulus(token, keyId, keySpec, modulus)
                         : osr_getRsaPubKeyModulus(token, keyId, modulus);
}

Status osr_getRsaPubKeyModulus(TOKEN_CONTEXT& token, uint8_t keyId, Buffer& modulus) {
  return getContainerNumber(TraceScope(kKeysModule), token, {keyId, kModulus}, modulus);
}

Status osr_getEccPubKey(TOKEN_CONTEXT& token, uint8_t keyId, Buffer& point) {
  return getContainerNumber(TraceScope(kKeysModule), token, {keyId, kPoint}, point);
}

Status osrnet_getRsaPubKeyModulus(TOKEN_CONTEXT& token, uint8_t keyId, KeySpec keySpec, Buffer& modulus) {
  const TraceScope trace(kKeysModule);
  trace.hex("keyId", keyId);
  return trace.run([&] {
    Buffer record;
    NetContainer container;
    TRY(osrnet_getCAPIContainer(token, keyId, record));
    TRY(parseNetContainer(record, container));
    const ByteView found = (isSignatureSpec(keySpec) ? container.signature : container.exchange).modulus;
    if (found.empty()) return kErrNotFound;
    return isModulus(found) ? modulus.assign(found) : kErrInvalidData;
  });
}

Status osr_getEccExponent(TOKEN_CONTEXT& token, bool withSM, Buffer& point) {
  const PublicKeyQuery query{kAuthenticationKeyId, kPoint, kTagAuthenticationTemplate,
                             withSM ? kSmCase3 | kSmRequired : SM_NOSM};
  const TraceScope trace(kKeysModule);
  trace.dec("keyId", query.keyId).dec("exponent", query.number.tag).dec("keyUsageTag", query.keyTemplate);
  trace.flag("bWithSM", withSM);
  return trace.run([&] {
    // The card's own key, which decides whether the card is trusted.
    const CacheKey key("ecc_Exp_%X_%X_%X", query.keyId, query.number.tag, query.keyTemplate);
    TRY(getPublicNumber(token, osr_cacheFor(token, key), key, query, point));
    trace.dec("*expSize", point.size());
    return kOk;
  });
}

void forgetKey(TOKEN_CONTEXT& token, uint8_t keyId) {
  for (const CacheKey& key : {publicKeyCacheKey(keyId), touchCacheKey(keyId), keyGeneratedCacheKey(keyId)}) {
    cacheClear(token.publicCache, key);
  }
}

}  // namespace vornik
