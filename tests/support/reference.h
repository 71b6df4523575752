// libcrypto's side of what the library only undoes.
#pragma once

#include "sim/common/rsa.h"

namespace reference {

// AES-256-CCM: the ciphertext and a tag of 8 bytes.
sim::Bytes sealCcm(sim::ByteView key, sim::ByteView nonce, sim::ByteView plain);

// `padding` is one of libcrypto's RSA_..._PADDING; OAEP uses SHA-256 and the label.
sim::Bytes encryptRsa(const sim::RsaKey& key, int padding, sim::ByteView plain, sim::ByteView label = {});

}  // namespace reference
