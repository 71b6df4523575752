#include "crypto/rsa_padding.h"

#include "crypto/digest.h"
#include "crypto/rsa.h"
#include "tool/base/big_endian.h"
#include "tool/base/byte_reader.h"
#include "tool/base/byte_writer.h"

namespace vornik {
namespace {

constexpr size_t kFrameSize = 3;  // the block type and the zero in front of the data
constexpr uint8_t kOaepSeparator = 0x01;

Status unmask(ByteView seed, MutableBytes masked) {
  SecretArray<kOaepBlockSize> storage;
  const MutableBytes mask = MutableBytes(storage).first(masked.size());
  TRY(rsaMgf1(cryptoAlgSha256, seed, mask));
  xorBytes(masked, mask);
  return kOk;
}

// The index of the first byte that is zero (or, with `zero` false, that is not), else the size. It looks at every
// byte, so that the time does not tell where the padding of a deciphered block ends.
size_t findFirst(ByteView bytes, bool zero) {
  size_t index = 0;
  size_t searching = 1;
  for (const uint8_t byte : bytes) {
    searching &= static_cast<size_t>((byte == 0) != zero);
    index += searching;
  }
  return index;
}

}  // namespace

Status rsaPkcs1Type1Pad(ByteView data, MutableBytes block) {
  if (block.size() > MAX_RSA_MODULUS_LEN || block.size() < kFrameSize + kMinPkcs1Fill + data.size()) {
    return kErrBufferTooSmall;
  }
  const size_t paddingSize = block.size() - kFrameSize - data.size();
  return ByteWriter(block).u16be(kSignatureBlockType).fill(kSignatureFill, paddingSize).u8(0).bytes(data).status();
}

Status rsaPkcs1Type2Unpad(ByteView block, ByteView& data) {
  if (block.size() > MAX_RSA_MODULUS_LEN) return kErrBufferTooSmall;
  ByteReader in(block);
  const uint16_t type = in.u16be();
  in.skip(findFirst(in.rest(), true) + 1);
  in.require(type == kEncryptionBlockType);
  TRY(in.status());
  data = in.rest();
  return kOk;
}

Status rsaMgf1(const CRYPTO_ALG& algorithm, ByteView seed, MutableBytes mask) {
  for (uint32_t counter = 0; !mask.empty(); ++counter) {
    ByteArray<sizeof counter> suffix{};
    toolU32ToBytes(suffix, counter);
    DigestBytes digest;
    TRY(cryptoHash(algorithm, {seed, suffix}, digest));
    const ByteView part = atMost(digest.view(), mask.size());
    TRY(copyBytes(part, mask));
    mask = mask.subspan(part.size());
  }
  return kOk;
}

Status rsaOaepDecode(const ByteArray<kOaepBlockSize>& block, size_t digestSize, SecretBytes<kOaepBlockSize>& message) {
  if (digestSize > kMaxDigestSize) return kErrBufferTooSmall;
  SecretArray<kOaepBlockSize> decoded;
  TRY(copyBytes(block, decoded));
  const MutableBytes seed = MutableBytes(decoded).subspan(1, digestSize);
  const MutableBytes dataBlock = MutableBytes(decoded).subspan(1 + digestSize);
  TRY(unmask(dataBlock, seed));
  TRY(unmask(seed, dataBlock));

  // The first byte is judged last: a quick refusal would tell the sender about the plaintext.
  ByteReader in(dataBlock);
  in.skip(digestSize);
  in.skip(findFirst(in.rest(), false));
  in.require(in.u8() == kOaepSeparator);
  in.require(block.front() == 0);
  TRY(in.status());
  return message.assign(in.rest());
}

}  // namespace vornik
