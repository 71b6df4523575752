// The functions that derive a key from an ECDH secret, with their parameters as CNG passes them.
#pragma once

#include "crypto/curves.h"
#include "crypto/digest.h"

namespace vornik {

enum class Kdf {
  kHash = 1,
  kHmac = 2,
  kHmacWithSecret = 3,  // the secret is the key too
  kTlsPrf = 4,          // of TLS 1.0
  kSp80056aConcat = 5,  // one round, with the hash that suits the curve
};

struct KdfParameter {
  uint32_t type = 0;  // KDF_...
  ByteView value;
};
using KdfParameters = std::span<const KdfParameter>;

// Both give kErrNotSupported for an unknown hash.
Status eccKdfLength(const EC_CURVE_INFO& curve, Kdf kdf, KdfParameters parameters, size_t& length);
// kErrInvalidArgument when a parameter that the function needs is missing, or one that it forbids is there.
Status eccKdfDerive(const EC_CURVE_INFO& curve, Kdf kdf, KdfParameters parameters, ByteView secret, DigestBytes& key);

}  // namespace vornik
