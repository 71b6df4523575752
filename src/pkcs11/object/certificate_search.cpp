/*
 * Pairs certificates with container keys by their public key: the modulus for RSA, the curve and
 * the point for EC. A search is a template given to obFind, which collects handles, and
 * obFindByHandle turns each into an object or null. An RSA key is found by listing all RSA
 * container keys and comparing each modulus, while for an EC key the encoded point is part of the
 * search itself.
 */
#include "pkcs11/object/certificate_search.h"

#include "crypto/curves.h"
#include "pkcs11/object/search.h"
#include "tool/base/big_endian.h"
#include "tool/der/ec_encoding.h"
#include "tool/der/x509.h"

namespace vornik {
namespace {

Status describeContainerKey(std::optional<uint32_t> keyType, ATT_TEMPLATE& search) {
  TRY(tmplAddULongs(search, {{CKA_TOKEN, true}, {CKA_CLASS, VKCKO_CONTAINER_KEY}}));
  // Without a key type the template leaves it open, and keys of any type are found.
  return keyType ? tmplAddULong(search, CKA_KEY_TYPE, *keyType) : kOk;
}

// The curve and the point go into the template in the DER form of CKA_EC_PARAMS and CKA_EC_POINT.
// If either cannot be encoded, no search is made.
Status findEcKeys(PkcsToken& token, std::string_view curveOid, ByteView xy, ValueList& found) {
  DerOidElement curve;
  TRY(derEncodeOid(curveOid, curve));
  DerEcPointElement point;
  TRY(derEncodeEcPoint(eccCurveBitsFromOid(curveOid), xy, point));
  ATT_TEMPLATE search;
  TRY(describeContainerKey(CKK_EC, search));
  TRY(tmplAddBytes(search, CKA_EC_PARAMS, curve.view()));
  TRY(tmplAddBytes(search, CKA_EC_POINT, point.view()));
  return obFind(token, search, found);
}

bool hasModulus(PKCS_OBJECT& key, ByteView modulus) {
  Buffer own;
  // A modulus that cannot be read counts as no match.
  return obGetAttributeAlloc(key, CKA_MODULUS, own) == kOk && toolCompareBigEndian(own, modulus);
}

bool hasPoint(PKCS_OBJECT& key, const X509EcPublicKey& wanted) {
  Buffer curve;
  Buffer point;
  // Compares the start of the point with x alone, which for P-256 is the first 32 of 64 bytes. The
  // same x means something else on another curve, so the curves are compared first.
  return obGetAttributeAlloc(key, CKA_EC_PARAMS, curve) == kOk && derFindCurveOid(curve) == wanted.curveOid &&
         obGetAttributeAlloc(key, CKA_EC_POINT, point) == kOk && startsWith(derGetEcPoint(point), wanted.x());
}

}  // namespace

Status obFindUserCertificates(PkcsToken& token, ValueList& found) {
  ATT_TEMPLATE search;
  TRY(tmplAddULongs(search, {{CKA_TOKEN, true},
                             {CKA_CLASS, CKO_CERTIFICATE},
                             {CKA_CERTIFICATE_TYPE, CKC_X_509},
                             {CKA_CERTIFICATE_CATEGORY, CK_CERTIFICATE_CATEGORY_TOKEN_USER}}));
  return obFind(token, search, found);
}

Status obFindContainerKeys(PkcsToken& token, std::optional<uint32_t> keyType, ValueList& found) {
  ATT_TEMPLATE search;
  TRY(describeContainerKey(keyType, search));
  return obFind(token, search, found);
}

bool obKeyMatchesCertificate(PKCS_OBJECT& key, ByteView certificate) {
  // The key's type chooses what is looked for in the certificate. An RSA key against an EC
  // certificate finds no modulus, and the answer is false.
  if (obGetULong(key, CKA_KEY_TYPE) == CKK_EC) {
    const auto point = x509GetEcPublicKey(certificate);
    return point && hasPoint(key, *point);
  }
  const auto modulus = x509GetRsaPublicKey(certificate);
  return modulus && hasModulus(key, *modulus);
}

PKCS_OBJECT* obFindKeyForCert(PKCS_OBJECT& certificate) {
  Buffer der;
  if (obGetAttributeAlloc(certificate, CKA_VALUE, der) != kOk) return nullptr;
  // EC is tried first; a certificate that holds neither kind of key gives null.
  if (const auto key = x509GetEcPublicKey(der)) return obFindEcKeyByPoint(certificate.token, key->curveOid, key->xy());
  const auto modulus = x509GetRsaPublicKey(der);
  return modulus ? obFindRsaKeyByModulus(certificate.token, *modulus) : nullptr;
}

PKCS_OBJECT* obFindRsaKeyByModulus(PkcsToken& token, ByteView modulus) {
  ValueList keys;
  if (obFindContainerKeys(token, CKK_RSA, keys) != kOk) return nullptr;
  for (const LIST_VALUE_NODE& handle : keys) {
    PKCS_OBJECT* const key = obFindByHandle(token, handle.value);
    // A handle that yields no object is skipped, and the first key with this modulus ends the
    // search.
    if (key && hasModulus(*key, modulus)) return key;
  }
  return nullptr;
}

PKCS_OBJECT* obFindEcKeyByPoint(PkcsToken& token, std::string_view curveOid, ByteView xy) {
  ValueList keys;
  // The list must be known to hold something before its first element is read below. Should
  // several keys share the point, the first handle is used.
  if (findEcKeys(token, curveOid, xy, keys) != kOk || keys.empty()) return nullptr;
  return obFindByHandle(token, keys.begin()->value);
}

}  // namespace vornik
