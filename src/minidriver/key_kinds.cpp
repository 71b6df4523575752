#include "minidriver/key_kinds.h"

#include "minidriver/caller.h"
#include "minidriver/object_lookup.h"
#include "ostrel/keys/key_id.h"
#include "pkcs11/policy/crypto_policy.h"
#include "tool/base/big_endian.h"
#include "tool/base/table.h"
#include "tool/der/ec_encoding.h"

namespace vornik {
namespace {

struct HashName {
  std::wstring_view name;
  uint32_t mechanism;
};

constexpr HashName kHashNames[] = {
    {BCRYPT_SHA1_ALGORITHM, CKM_SHA_1},
    {BCRYPT_SHA256_ALGORITHM, CKM_SHA256},
    {BCRYPT_SHA384_ALGORITHM, CKM_SHA384},
    {BCRYPT_SHA512_ALGORITHM, CKM_SHA512},
};

// In one read, where obGetAttributeAlloc takes two.
template <size_t N>
Status readKeyAttribute(PKCS_OBJECT& key, uint32_t type, InlineBytes<N>& value) {
  ATT_NODE node(type, value.storage());
  TRY(missingAsNoKey(obGetAttribute(key, node)));
  return value.resize(node.value().size());
}

Status supportedIf(bool holds) { return holds ? kOk : kScardUnsupportedFeature; }

}  // namespace

Status cmEccCurveOid(DWORD keySpec, bool& ecdsa, const EC_CURVE_INFO*& curve) {
  const auto info = cmIsEccKeySpec(keySpec) ? osr_keySpecInfo(static_cast<KeySpec>(keySpec), 0) : std::nullopt;
  if (!info) return kScardInvalidParameter;
  ecdsa = info->usage == kUsageSignature;
  curve = eccCurveFromBits(info->curveBits);
  return kOk;
}

Status cmIsEccKey(PKCS_OBJECT& key, bool& isEcc) {
  uint32_t keyType = 0;
  TRY(missingAsNoKey(obReadULong(key, CKA_KEY_TYPE, keyType)));
  isEcc = keyType == CKK_EC;
  return kOk;
}

Status cmReadKeyModulus(PKCS_OBJECT& key, RsaModulus& modulus) { return readKeyAttribute(key, CKA_MODULUS, modulus); }

Status cmReadKeyExponent(PKCS_OBJECT& key, uint32_t& exponent) {
  InlineBytes<sizeof(exponent)> value;
  TRY(readKeyAttribute(key, CKA_PUBLIC_EXPONENT, value));
  exponent = toolBytesToU32(value);
  return kOk;
}

Status cmReadKeyBits(PKCS_OBJECT& key, size_t& bits) {
  RsaModulus modulus;
  TRY(cmReadKeyModulus(key, modulus));
  bits = 8 * modulus.size();
  return kOk;
}

Status cmEccGetCurveBits(PKCS_OBJECT& key, const EC_CURVE_INFO*& curve) {
  DerOidElement parameters;
  TRY(readKeyAttribute(key, CKA_EC_PARAMS, parameters));
  const EC_CURVE_INFO* const found = eccCurveFromOid(derFindCurveOid(parameters));
  if (!found) return CKR_DEVICE_ERROR;
  curve = found;
  return kOk;
}

Status cmEccReadPoint(PKCS_OBJECT& key, DerEcPointElement& point) { return readKeyAttribute(key, CKA_EC_POINT, point); }

Status cmCheckEccKeySize(PkcsToken& token, const EC_CURVE_INFO& curve) {
  KEY_SIZE_INFO sizes;
  TRY(cryptoPolicyGetTokenKeySizes(token, CKK_EC, sizes));
  return supportedIf(curve.bits >= sizes.minimum && curve.bits <= sizes.maximum);
}

Status cmCheckRsaKeySize(PkcsToken& token, size_t bits, bool& onCard) {
  KEY_SIZE_INFO sizes;
  TRY(cryptoPolicyGetTokenKeySizes(token, CKK_RSA, sizes));
  TRY(supportedIf(bits >= sizes.minimum && bits <= sizes.maximum));
  onCard = sizes.onCard;
  if (sizes.increment == 0) return supportedIf(bits == sizes.minimum || bits == sizes.maximum);
  return supportedIf((bits - sizes.minimum) % sizes.increment == 0);
}

Status cmHashOfName(const wchar_t* name, uint32_t& mechanism) {
  std::wstring_view text;
  TRY(callerText(name, text));
  const HashName* const row = findRow(kHashNames, text, &HashName::name);
  if (!row) return kScardInvalidParameter;
  mechanism = row->mechanism;
  return kOk;
}

}  // namespace vornik
