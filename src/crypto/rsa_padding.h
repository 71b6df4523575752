// The RSA paddings that the host applies or removes. Blocks are big-endian.
#pragma once

#include "crypto/context.h"

namespace vornik {

// A PKCS#1 v1.5 block is its type, the fill, a zero and the data.
inline constexpr uint16_t kSignatureBlockType = 0x0001;
inline constexpr uint16_t kEncryptionBlockType = 0x0002;
inline constexpr uint8_t kSignatureFill = 0xFF;
inline constexpr size_t kMinPkcs1Fill = 8;

// Fills `block` with 00 01 FF … FF 00 and `data`, which lies elsewhere. kErrBufferTooSmall when the block is longer
// than 512 bytes or leaves fewer than 11 for the padding.
Status rsaPkcs1Type1Pad(ByteView data, MutableBytes block);

// `data` is the part of `block` behind 00 02, at least 8 non-zero bytes and 00. kErrInvalidData for any other form,
// decided in a time that does not depend on where the block is wrong; kErrBufferTooSmall for a block longer than
// 512 bytes.
Status rsaPkcs1Type2Unpad(ByteView block, ByteView& data);

// Fills `mask` by MGF1 of PKCS#1.
Status rsaMgf1(const CRYPTO_ALG& algorithm, ByteView seed, MutableBytes mask);

inline constexpr size_t kOaepBlockSize = 256;

// OAEP with MGF1 over SHA-256 and the empty label, whose hash has SHA-256's size. kErrInvalidData for another form
// or label, decided as for type 2 above; kErrBufferTooSmall for a `digestSize` above 64.
Status rsaOaepDecode(const ByteArray<kOaepBlockSize>& block, size_t digestSize, SecretBytes<kOaepBlockSize>& message);

}  // namespace vornik
