// Elliptic-curve key generation, ECDH and ECDSA on the host. Points are 04 X Y and scalars big-endian.
//
// kErrFailed when libcrypto refuses a step, as it does for a point that is not on the curve; kErrNoMemory;
// kErrNotSupported when it cannot be started.
#pragma once

#include "crypto/curves.h"
#include "tool/base/buffer.h"

namespace vornik {

struct EccKeyPair {
  Buffer x, y;    // each of the field's size
  Buffer scalar;  // without leading zeros
};

Status eccGenerateKey(const EccDomain& domain, EccKeyPair& pair);

// The x coordinate of the shared point, at the field's size.
Status eccDeriveSecret(const EccDomain& domain, ByteView ownPoint, ByteView ownScalar, ByteView peerPoint,
                       Buffer& secret);

// r and s, each right-aligned in `coordinateSize` bytes.
Status eccSign(const EccDomain& domain, size_t coordinateSize, ByteView ownPoint, ByteView ownScalar, ByteView hash,
               Buffer& signature);

// `signature` is r and s, each of the field's size. CKR_SIGNATURE_INVALID when it does not hold or has another size.
Status eccVerify(const EccDomain& domain, ByteView point, ByteView signature, ByteView hash);

// The significant bits of a big-endian number.
size_t eccNumBits(ByteView number);

bool eccCngAvailable();

}  // namespace vornik
