#include "tool/der/base64.h"

#include "tool/base/big_endian.h"
#include "tool/base/byte_reader.h"

namespace vornik {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kGroupBytes = 3;
constexpr size_t kGroupCharacters = 4;
constexpr unsigned kCharacterBits = 6;

void encodeGroup(ByteWriter& out, ByteView group) {
  const uint32_t bits = beBytesToUint(group) << 8 * (kGroupBytes - group.size());
  for (size_t i = 0; i <= group.size(); ++i) {
    const size_t shift = kCharacterBits * (kGroupCharacters - 1 - i);
    out.u8(static_cast<uint8_t>(kAlphabet[(bits >> shift) % kAlphabet.size()]));
  }
  out.fill('=', kGroupBytes - group.size());
}

}  // namespace

void base64Encode(ByteWriter& out, ByteView bytes) {
  for (ByteReader in(bytes); !in.empty();) encodeGroup(out, in.bytes(std::min(kGroupBytes, in.remaining())));
}

}  // namespace vornik
