// Block ciphers on whole blocks. Triple DES takes keys of 16 or 24 bytes, AES of 16, 24 or 32.
#pragma once

#include <cstddef>
#include <optional>

#include "sim/card.h"

namespace sim {

enum class Cipher { kTripleDes, kAes };

constexpr size_t blockSize(Cipher cipher) { return cipher == Cipher::kAes ? 16 : 8; }

Bytes encryptEcb(Cipher cipher, ByteView key, ByteView blocks);
Bytes decryptEcb(Cipher cipher, ByteView key, ByteView blocks);
Bytes encryptCbc(Cipher cipher, ByteView key, ByteView iv, ByteView blocks);
Bytes decryptCbc(Cipher cipher, ByteView key, ByteView iv, ByteView blocks);

Bytes aesCmac(ByteView key, ByteView message);

// The message in front of a PKCS#5 padding, or none when the padding is malformed.
std::optional<Bytes> removePkcs5Padding(Cipher cipher, ByteView padded);

}  // namespace sim
