#include "crypto/cipher.h"

#include "crypto/primitives.h"
#include "crypto/random.h"
#include "tool/base/big_endian.h"
#include "tool/base/byte_reader.h"
#include "tool/base/byte_writer.h"
#include "tool/base/scope_exit.h"
#include "tool/base/table.h"

namespace vornik {
namespace {

constexpr size_t kDesKeySize = 8;

using AesBlock = SecretArray<kAesBlockSize>;

bool isCipher(const CRYPTO_CTX& context) { return context.algorithm && context.algorithm->cipherBlockSize != 0; }
bool isAes(const CRYPTO_CTX& context) {
  return isCipher(context) && context.algorithm->primitive == CryptoPrimitive::kAes;
}
bool encrypts(const CRYPTO_CTX& context) { return context.direction == CipherDirection::kEncrypt; }

Status importAesKey(CRYPTO_CTX& context, ByteView key) {
  if (!contains(std::array{kAes128KeySize, kAes192KeySize, kAes256KeySize}, key.size())) return kErrInvalidArgument;
  return primitiveImportKey(CryptoPrimitive::kAes, key, context.handles.front());
}

// The keys are kept in the order of their use. A double-length key has its first part as the third.
Status importDesKeys(CRYPTO_CTX& context, ByteView key) {
  if (key.size() != 2 * kDesKeySize && key.size() != 3 * kDesKeySize) return kErrInvalidArgument;
  for (size_t i = 0; i < context.handles.size(); ++i) {
    const ByteView part = key.subspan(i * kDesKeySize % key.size(), kDesKeySize);
    TRY(primitiveImportKey(CryptoPrimitive::kDes, part, context.handles[i]));
  }
  if (!encrypts(context)) std::ranges::reverse(context.handles);
  return kOk;
}

Status processBlock(const CRYPTO_CTX& context, MutableBytes block) {
  TRY(primitiveCipherBlock(context.handles[0], context.direction, block));
  if (isAes(context)) return kOk;
  const CipherDirection opposite = encrypts(context) ? CipherDirection::kDecrypt : CipherDirection::kEncrypt;
  TRY(primitiveCipherBlock(context.handles[1], opposite, block));
  return primitiveCipherBlock(context.handles[2], context.direction, block);
}

// Processes the full block that the context holds, and writes the result.
Status flushCbcBlock(CRYPTO_CTX& context, ByteWriter& out) {
  AesBlock result;
  TRY(copyBytes(context.block, result));
  if (encrypts(context)) {
    xorBytes(result, context.chain);
    TRY(processBlock(context, result));
    context.chain = result;
  } else {
    TRY(processBlock(context, result));
    xorBytes(result, context.chain);
    context.chain = context.block;
  }
  context.position = 0;
  return out.bytes(result).status();
}

Status feedCbc(CRYPTO_CTX& context, ByteView in, ByteWriter& out) {
  for (const uint8_t byte : in) {
    if (context.position == kAesBlockSize) TRY(flushCbcBlock(context, out));
    context.block[context.position++] = byte;
  }
  return kOk;
}

// Runs the input through, and then the last block too when `flush` is set and it is full.
Status runCbc(CRYPTO_CTX& context, ByteView in, bool flush, MutableBytes out, size_t& length) {
  const size_t total = context.position + in.size();
  const size_t ready = flush || total == 0 ? total : total - 1;
  if (out.size() < ready - ready % kAesBlockSize) return kErrBufferTooSmall;
  ByteWriter writer(out);
  TRY(feedCbc(context, in, writer));
  if (flush && context.position == kAesBlockSize) TRY(flushCbcBlock(context, writer));
  length = writer.size();
  return kOk;
}

// The first byte of CCM's blocks: the size of the length field less one and, for the MAC, the size of the tag.
constexpr size_t kCcmLengthSize = kAesBlockSize - 1 - kCcmNonceSize;
constexpr uint8_t kCcmCounterFlags = kCcmLengthSize - 1;
constexpr uint8_t kCcmMacFlags = (kCcmTagSize - 2) / 2 << 3 | kCcmCounterFlags;

Status encipherCcmBlock(const CRYPTO_CTX& context, uint8_t flags, uint32_t number, MutableBytes block) {
  ByteWriter out(block);
  out.u8(flags).bytes(ByteView(context.block).first(kCcmNonceSize));
  toolU32ToBytes(out.reserve(kCcmLengthSize), number);
  return processBlock(context, block);
}

// Deciphers in place, and runs the MAC over the plaintext.
Status decipherCcmPayload(CRYPTO_CTX& context, MutableBytes payload) {
  AesBlock keyStream;
  for (uint32_t counter = 1; !payload.empty(); ++counter) {
    const MutableBytes block = atMost(payload, kAesBlockSize);
    TRY(encipherCcmBlock(context, kCcmCounterFlags, counter, keyStream));
    xorBytes(block, keyStream);
    xorBytes(context.chain, block);
    TRY(processBlock(context, context.chain));
    payload = payload.subspan(block.size());
  }
  return kOk;
}

Status checkCcmTag(const CRYPTO_CTX& context, ByteView tag) {
  AesBlock expected;
  TRY(encipherCcmBlock(context, kCcmCounterFlags, 0, expected));
  xorBytes(expected, context.chain);
  return equalInConstantTime(ByteView(expected).first(kCcmTagSize), tag) ? kOk : kErrInvalidData;
}

}  // namespace

Status cryptoCipherInit(CRYPTO_CTX& context, const CRYPTO_ALG& algorithm, CipherDirection direction, ByteView key) {
  cryptoFree(context);
  if (algorithm.cipherBlockSize == 0) return kErrInvalidArgument;
  context.direction = direction;
  TRY(algorithm.primitive == CryptoPrimitive::kAes ? importAesKey(context, key) : importDesKeys(context, key));
  context.algorithm = &algorithm;
  return kOk;
}

Status cryptoCipherEcb(CRYPTO_CTX& context, ByteView in, MutableBytes out) {
  if (!isCipher(context)) return kErrInvalidArgument;
  const size_t blockSize = context.algorithm->cipherBlockSize;
  if (in.size() % blockSize != 0 || out.size() < in.size()) return kErrBufferTooSmall;
  AesBlock storage;
  const MutableBytes block = MutableBytes(storage).first(blockSize);
  ByteWriter writer(out);
  for (ByteReader reader(in); !reader.empty(); writer.bytes(block)) {
    TRY(reader.copyTo(block));
    TRY(processBlock(context, block));
  }
  return kOk;
}

Status cryptoEcb(const CRYPTO_ALG& algorithm, CipherDirection direction, ByteView key, ByteView in, MutableBytes out) {
  CRYPTO_CTX context;
  TRY(cryptoCipherInit(context, algorithm, direction, key));
  return cryptoCipherEcb(context, in, out);
}

Status cryptoAesCbcInit(CRYPTO_CTX& context, CipherDirection direction, ByteView key, ByteView iv) {
  if (!iv.empty() && iv.size() != kAesBlockSize) return kErrInvalidArgument;
  TRY(cryptoCipherInit(context, cryptoAlgAes, direction, key));
  return copyBytes(iv, context.chain);
}

Status cryptoCbcUpdate(CRYPTO_CTX& context, ByteView in, MutableBytes out, size_t& length) {
  if (!isAes(context)) return kErrInvalidArgument;
  return runCbc(context, in, encrypts(context), out, length);
}

Status cryptoCbcFinal(CRYPTO_CTX& context, ByteView in, MutableBytes out, size_t& length) {
  if (!isAes(context)) return kErrInvalidArgument;
  const size_t total = context.position + in.size();
  if (total % kAesBlockSize != 0 || (total == 0 && !encrypts(context))) return kErrBufferTooSmall;
  return runCbc(context, in, true, out, length);
}

Status cryptoAesCbc(CipherDirection direction, ByteView key, ByteView iv, ByteView in, MutableBytes out) {
  CRYPTO_CTX context;
  TRY(cryptoAesCbcInit(context, direction, key, iv));
  size_t length = 0;
  return cryptoCbcFinal(context, in, out, length);
}

Status cryptoAesCcmInit(CRYPTO_CTX& context, ByteView key, size_t totalSize, const ByteArray<kCcmNonceSize>& nonce) {
  if (key.size() != kCcmKeySize || totalSize < kCcmTagSize || totalSize > UINT32_MAX) return kErrInvalidArgument;
  TRY(cryptoCipherInit(context, cryptoAlgAes, CipherDirection::kEncrypt, key));
  TRY(copyBytes(nonce, context.block));
  context.payloadSize = static_cast<uint32_t>(totalSize - kCcmTagSize);
  return encipherCcmBlock(context, kCcmMacFlags, context.payloadSize, context.chain);
}

Status cryptoAesCcmFinal(CRYPTO_CTX& context, ByteView in, MutableBytes out, size_t& length) {
  if (!isAes(context)) return kErrInvalidArgument;
  if (in.size() != context.payloadSize + kCcmTagSize || out.size() < context.payloadSize) return kErrBufferTooSmall;
  const MutableBytes payload = out.first(context.payloadSize);
  ScopeExit wipe([payload] { cryptoWipe(payload); });
  TRY(copyBytes(in.first(payload.size()), payload));
  TRY(decipherCcmPayload(context, payload));
  TRY(checkCcmTag(context, in.last(kCcmTagSize)));
  wipe.dismiss();
  length = payload.size();
  return kOk;
}

}  // namespace vornik
