#include "crypto/digest.h"

#include "crypto/primitives.h"
#include "crypto/random.h"
#include "tool/base/big_endian.h"
#include "tool/base/scope_exit.h"

namespace vornik {
namespace {

constexpr uint8_t kInnerPad = 0x36;
constexpr uint8_t kOuterPad = 0x5C;

bool isDigest(const CRYPTO_CTX& context) { return context.algorithm && context.algorithm->digestSize != 0; }

void makePad(ByteView key, uint8_t filler, MutableBytes pad) {
  std::ranges::fill(pad, filler);
  xorBytes(pad, key);
}

Status pbkdf2Block(ByteView password, ByteView salt, uint32_t iterations, uint32_t index, MutableBytes block) {
  ByteArray<sizeof index> suffix{};
  toolU32ToBytes(suffix, index);
  DigestBytes round;
  TRY(cryptoHmac(cryptoAlgSha256, password, {salt, suffix}, round));
  copyPadded(round, block);
  for (uint32_t done = 1; done < iterations; ++done) {
    TRY(cryptoHmac(cryptoAlgSha256, password, {round}, round));
    xorBytes(block, round);
  }
  return kOk;
}

}  // namespace

Status cryptoHashInit(CRYPTO_CTX& context, const CRYPTO_ALG& algorithm) {
  cryptoFree(context);
  if (algorithm.digestSize == 0) return kErrInvalidArgument;
  TRY(primitiveCreateHash(algorithm.primitive, context.handles.front()));
  context.algorithm = &algorithm;
  return kOk;
}

Status cryptoHashUpdate(CRYPTO_CTX& context, ByteView data) {
  if (!isDigest(context)) return kErrInvalidArgument;
  return data.empty() ? kOk : primitiveHashData(context.handles.front(), data);
}

Status cryptoHashFinal(CRYPTO_CTX& context, DigestBytes& digest) {
  if (!isDigest(context)) return kErrInvalidArgument;
  const ScopeExit free([&] { cryptoFree(context); });
  SecretArray<kMaxDigestSize> storage;
  const MutableBytes value = MutableBytes(storage).first(context.algorithm->digestSize);
  TRY(primitiveFinishHash(context.handles.front(), value));
  return digest.assign(value);
}

Status cryptoHash(const CRYPTO_ALG& algorithm, std::initializer_list<ByteView> parts, DigestBytes& digest) {
  CRYPTO_CTX context;
  TRY(cryptoHashInit(context, algorithm));
  for (const ByteView part : parts) TRY(cryptoHashUpdate(context, part));
  return cryptoHashFinal(context, digest);
}

Status cryptoHmacInit(CRYPTO_CTX& context, const CRYPTO_ALG& algorithm, ByteView key) {
  DigestBytes shortened;
  if (key.size() > algorithm.digestBlockSize) {
    TRY(cryptoHash(algorithm, {key}, shortened));
    key = shortened;
  }
  TRY(cryptoHashInit(context, algorithm));
  makePad(key, kOuterPad, context.outerPad);
  SecretArray<kMaxDigestBlockSize> innerPad;
  makePad(key, kInnerPad, innerPad);
  return cryptoHashUpdate(context, ByteView(innerPad).first(algorithm.digestBlockSize));
}

Status cryptoHmacUpdate(CRYPTO_CTX& context, ByteView data) { return cryptoHashUpdate(context, data); }

Status cryptoHmacFinal(CRYPTO_CTX& context, DigestBytes& mac) {
  if (!isDigest(context)) return kErrInvalidArgument;
  const CRYPTO_ALG& algorithm = *context.algorithm;
  SecretBytes<kMaxDigestBlockSize> outerPad;
  TRY(outerPad.assign(ByteView(context.outerPad).first(algorithm.digestBlockSize)));
  DigestBytes inner;
  TRY(cryptoHashFinal(context, inner));
  return cryptoHash(algorithm, {outerPad, inner}, mac);
}

Status cryptoHmac(const CRYPTO_ALG& algorithm, ByteView key, std::initializer_list<ByteView> parts, DigestBytes& mac) {
  CRYPTO_CTX context;
  TRY(cryptoHmacInit(context, algorithm, key));
  for (const ByteView part : parts) TRY(cryptoHmacUpdate(context, part));
  return cryptoHmacFinal(context, mac);
}

Status cryptoPbkdf2Sha256(ByteView password, std::span<const uint8_t, kPbkdf2SaltSize> salt, uint32_t iterations,
                          MutableBytes key) {
  ScopeExit wipe([key] { cryptoWipe(key); });
  for (uint32_t index = 1; !key.empty(); ++index) {
    const MutableBytes block = atMost(key, kSha256Size);
    TRY(pbkdf2Block(password, salt, iterations, index, block));
    key = key.subspan(block.size());
  }
  wipe.dismiss();
  return kOk;
}

}  // namespace vornik
