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

struct Boundary {
  size_t index;   // of the first byte sought, or the size when there is none
  unsigned byte;  // the byte there, or 0
};

// The first byte that is zero (or, with `zero` false, that is not). It looks at every byte and branches on none, so
// that the time does not tell where the padding of a deciphered block ends.
Boundary findFirst(ByteView bytes, bool zero) {
  Boundary found{0, 0};
  size_t searching = 1;
  for (const uint8_t byte : bytes) {
    const size_t here = searching & static_cast<size_t>((byte == 0) == zero);
    found.byte |= byte & (0U - static_cast<unsigned>(here));
    searching ^= here;
    found.index += searching;
    asm volatile("" : "+r"(searching));  // hides the value, so that the loop cannot be ended early
  }
  return found;
}

// The one branch on a deciphered block: every check is made before it, whichever fails.
Status judge(unsigned valid) {
  asm volatile("" : "+r"(valid));
  return valid != 0 ? kOk : kErrInvalidData;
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
  if (block.size() < kFrameSize + kMinPkcs1Fill) return kErrInvalidData;  // the size of a block is no secret
  const ByteView fill = block.subspan(sizeof kEncryptionBlockType);
  const size_t separator = findFirst(fill, true).index;
  TRY(judge(static_cast<unsigned>(ByteReader(block).u16be() == kEncryptionBlockType) &
            static_cast<unsigned>(separator >= kMinPkcs1Fill) & static_cast<unsigned>(separator < fill.size())));
  data = fill.subspan(separator + 1);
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

  // The first byte and the label are judged with the rest: a quick refusal would tell the sender about the plaintext.
  DigestBytes labelHash;
  TRY(cryptoHash(cryptoAlgSha256, {ByteView()}, labelHash));
  const ByteView label = ByteView(dataBlock).first(digestSize);
  const ByteView rest = ByteView(dataBlock).subspan(digestSize);
  const Boundary separator = findFirst(rest, false);
  TRY(judge(static_cast<unsigned>(equalInConstantTime(label, labelHash)) &
            static_cast<unsigned>(separator.byte == kOaepSeparator) & static_cast<unsigned>(block.front() == 0)));
  return message.assign(rest.subspan(separator.index + 1));
}

}  // namespace vornik
