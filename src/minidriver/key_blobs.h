// The key blobs that Windows exchanges with a minidriver: CryptoAPI's for RSA and CNG's for elliptic curves.
// Every reader gives kScardInvalidParameter for a blob of another form.
#pragma once

#include <vornik/cardmod.h>

#include "crypto/curves.h"
#include "crypto/rsa.h"
#include "tool/base/byte_writer.h"

namespace vornik {

// A caller passes a private blob without its length. These find that in the blob's header, and check the memory.
Status callerRsaPrivateBlob(const void* memory, ByteView& blob);
Status callerEccPrivateBlob(const void* memory, ByteView& blob);

// What the header of a PRIVATEKEYBLOB says, unjudged; and the key of one with at most 4096 bits.
Status describeRsaPrivateBlob(ByteView blob, ALG_ID& algorithm, size_t& bits);
Status readRsaPrivateBlob(ByteView blob, RSA_KEY& key);
// A PUBLICKEYBLOB, from a big-endian modulus.
void writeRsaPublicBlob(ALG_ID algorithm, ByteView modulus, uint32_t publicExponent, ByteWriter& out);

// A view of a BCRYPT_ECCKEY_BLOB.
struct EccBlob {
  const EC_CURVE_INFO* curve = nullptr;
  bool ecdsa = false;  // else ECDH
  ByteView xy;
  ByteView scalar;  // empty in a public blob
};

Status readEccPrivateBlob(ByteView blob, EccBlob& key);
Status readEccPublicBlob(ByteView blob, EccBlob& key);
void writeEccPublicBlob(const EccBlob& key, ByteWriter& out);

}  // namespace vornik
