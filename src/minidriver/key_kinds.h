// What kind of key a caller's key spec names, and what kind a key object is.
#pragma once

#include <vornik/cardmod.h>

#include "crypto/curves.h"
#include "crypto/rsa.h"
#include "pkcs11/object/object.h"
#include "tool/der/ec_encoding.h"

namespace vornik {

// The RSA key specs and CryptoAPI's algorithms, by the half of the container that they name.
constexpr bool cmIsRsaKeySpec(DWORD keySpec) { return keySpec == AT_KEYEXCHANGE || keySpec == AT_SIGNATURE; }
constexpr bool cmIsSignatureKeySpec(DWORD keySpec) { return keySpec == AT_SIGNATURE; }
constexpr bool cmIsSignatureAlgId(ALG_ID algorithm) { return algorithm == CALG_RSA_SIGN; }
constexpr DWORD cmKeySpecFromFlag(bool signature) { return signature ? AT_SIGNATURE : AT_KEYEXCHANGE; }
constexpr ALG_ID cmKeySpecToAlgId(bool signature) { return signature ? CALG_RSA_SIGN : CALG_RSA_KEYX; }
constexpr DWORD cmAlgIdToKeySpec(ALG_ID algorithm) { return cmKeySpecFromFlag(cmIsSignatureAlgId(algorithm)); }

constexpr bool cmIsEccKeySpec(DWORD keySpec) { return keySpec >= AT_ECDSA_P256 && keySpec <= AT_ECDHE_P521; }
// kScardInvalidParameter for any other key spec.
Status cmEccCurveOid(DWORD keySpec, bool& ecdsa, const EC_CURVE_INFO*& curve);

using RsaModulus = InlineBytes<MAX_RSA_MODULUS_LEN>;

// These give kScardNoKeyContainer when the card has lost the key.
Status cmIsEccKey(PKCS_OBJECT& key, bool& isEcc);
Status cmReadKeyModulus(PKCS_OBJECT& key, RsaModulus& modulus);
Status cmReadKeyExponent(PKCS_OBJECT& key, uint32_t& exponent);
Status cmReadKeyBits(PKCS_OBJECT& key, size_t& bits);
Status cmEccReadPoint(PKCS_OBJECT& key, DerEcPointElement& point);
// CKR_DEVICE_ERROR for a curve that we do not support.
Status cmEccGetCurveBits(PKCS_OBJECT& key, const EC_CURVE_INFO*& curve);

// Whether the card and the crypto policy allow keys on the curve; else kScardUnsupportedFeature.
Status cmCheckEccKeySize(PkcsToken& token, const EC_CURVE_INFO& curve);
// The same for an RSA size. `onCard` tells whether the card generates such keys itself.
Status cmCheckRsaKeySize(PkcsToken& token, size_t bits, bool& onCard);

// The mechanism for the hash that the caller's padding information names; kScardInvalidParameter for an unknown one.
Status cmHashOfName(const wchar_t* name, uint32_t& mechanism);

}  // namespace vornik
