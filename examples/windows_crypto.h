// The other side of the demo, done with Windows' own cryptography. Public keys are the blobs that the library gives;
// signatures and ciphertexts are most significant byte first. A call that fails throws.
#pragma once

#include <functional>

#include "sim/card.h"

namespace demo {

using sim::Bytes;
using sim::ByteView;

void verifyRsaSha256(ByteView publicKey, ByteView digest, ByteView signature);
void verifyEcdsaP256(ByteView publicKey, ByteView digest, ByteView signature);
Bytes encryptRsa(ByteView publicKey, ByteView plaintext);

// An X.509 certificate for an RSA key. `sign` signs the certificate's body with that key and SHA-256.
Bytes selfSignedCertificate(const char* subject, ByteView publicKey, const std::function<Bytes(ByteView body)>& sign);

}  // namespace demo
