#include "minidriver/container_info.h"

#include "minidriver/caller.h"
#include "minidriver/key_blobs.h"
#include "minidriver/key_kinds.h"
#include "minidriver/object_lookup.h"
#include "pkcs11/policy/crypto_policy.h"
#include "tool/host/process.h"

namespace vornik {
namespace {

constexpr DWORD kDefaultRsaBits = 2048;
constexpr DWORD kRsaStep = 1024;

Status cmBuildRsaPublicBlob(PKCS_OBJECT& key, bool signature, Buffer& blob) {
  RsaModulus modulus;
  uint32_t exponent = 0;
  TRY(cmReadKeyModulus(key, modulus));
  TRY(cmReadKeyExponent(key, exponent));
  return blob.build([&](ByteWriter& out) { writeRsaPublicBlob(cmKeySpecToAlgId(signature), modulus, exponent, out); });
}

Status cmEccBuildPublicBlob(PKCS_OBJECT& key, bool ecdsa, Buffer& blob) {
  EccBlob ecc{.ecdsa = ecdsa};
  DerEcPointElement point;
  TRY(cmEccGetCurveBits(key, ecc.curve));
  TRY(cmEccReadPoint(key, point));
  ecc.xy = derGetEcPoint(point);
  if (ecc.xy.size() != 2 * ecc.curve->bytes()) return CKR_DEVICE_ERROR;
  return blob.build([&](ByteWriter& out) { writeEccPublicBlob(ecc, out); });
}

Status buildPublicBlob(PkcsToken& token, uint8_t index, bool signature, Buffer& blob) {
  PKCS_OBJECT* key = nullptr;
  bool isEcc = false;
  TRY(cmPkiGetKey(token, index, signature, key));
  TRY(cmIsEccKey(*key, isEcc));
  return isEcc ? cmEccBuildPublicBlob(*key, signature, blob) : cmBuildRsaPublicBlob(*key, signature, blob);
}

// `blob` stays empty for a half without a key. Any other failure counts: the key may well be there.
Status cmGetContainerPublicKey(PkcsToken& token, uint8_t index, bool signature, CspBuffer& blob) {
  Buffer built;
  const Status rv = buildPublicBlob(token, index, signature, built);
  if (rv != kScardNoKeyContainer) TRY(rv);
  return blob.assign(built);
}

DWORD rsaIncrement(DWORD range) {
  if (!cmIsCmckProcess()) return range <= kRsaStep ? 0 : kRsaStep;
  return range == 0 || range == 2 * kRsaStep ? range : kRsaStep;
}

Status queryRsaSizes(PkcsToken& token, CARD_KEY_SIZES& sizes) {
  KEY_SIZE_INFO info;
  TRY(cryptoPolicyGetTokenKeySizes(token, CKK_RSA, info));
  if (info.minimum > info.maximum) return kScardUnsupportedFeature;
  sizes = {sizes.dwVersion, info.minimum, std::clamp<DWORD>(kDefaultRsaBits, info.minimum, info.maximum), info.maximum,
           rsaIncrement(info.maximum - info.minimum)};
  return kOk;
}

Status queryEccSizes(PkcsToken& token, DWORD keySpec, CARD_KEY_SIZES& sizes) {
  bool ecdsa = false;
  const EC_CURVE_INFO* curve = nullptr;
  TRY(cmEccCurveOid(keySpec, ecdsa, curve));
  TRY(cmCheckEccKeySize(token, *curve));
  const auto bits = static_cast<DWORD>(curve->bits);
  sizes = {sizes.dwVersion, bits, bits, bits, 1};
  return kOk;
}

}  // namespace

Status cmGetContainerKeys(PkcsToken& token, uint8_t index, CONTAINER_INFO& info) {
  info = {info.dwVersion, info.dwReserved};
  CspBuffer exchange(token.cardData);
  CspBuffer signature(token.cardData);
  TRY(cmGetContainerPublicKey(token, index, false, exchange));
  TRY(cmGetContainerPublicKey(token, index, true, signature));
  if (exchange.bytes().empty() && signature.bytes().empty()) return kScardNoKeyContainer;
  exchange.handOver(info.pbKeyExPublicKey, info.cbKeyExPublicKey);
  signature.handOver(info.pbSigPublicKey, info.cbSigPublicKey);
  return kOk;
}

Status cmQueryKeySizes(PkcsToken& token, DWORD keySpec, CARD_KEY_SIZES& sizes) {
  return cmIsRsaKeySpec(keySpec) ? queryRsaSizes(token, sizes) : queryEccSizes(token, keySpec, sizes);
}

}  // namespace vornik
