/*
 * Builds the padded block for an RSA signature when the library calls back. The request is read
 * either in the CNG manner, with a padding record, or in the CryptoAPI manner, with an algorithm
 * number. Both paths build a block as wide as the modulus, most significant byte first, and return
 * nothing for a request they refuse. The entry point at the end turns that into an error code, or
 * reverses the block into memory from the caller's heap.
 */
#include "sim/provider/padding.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "sim/common/bytes.h"
#include "sim/common/random.h"
#include "sim/provider/caller_heap.h"
#include "sim/provider/hash_names.h"

namespace sim {
namespace {

constexpr size_t kPkcs1Overhead = 11;
constexpr size_t kPssOverhead = 2;
constexpr size_t kPssZeroPrefix = 8;
constexpr uint8_t kPssTrailer = 0xBC;
constexpr uint8_t kAllButTopBit = 0x7F;

// A padded block, most significant byte first; nothing when the request makes no sense.
using Block = std::optional<Bytes>;

const HashNames* findHash(auto matches) {
  const auto found = std::ranges::find_if(kHashNames, matches);
  return found == kHashNames.end() ? nullptr : &*found;
}

// A null name matches no row, so PSS without a hash is refused by `fits`.
const HashNames* hashNamed(const wchar_t* name) {
  return findHash([&](const HashNames& hash) { return name != nullptr && std::wstring_view(name) == hash.cngName; });
}

bool fits(const HashNames* hash, ByteView hashValue) {
  return hash != nullptr && hashValue.size() == digestSize(hash->hash);
}

Block padPkcs1(ByteView content, size_t width) {
  // The 11 bytes are three fixed ones and at least eight of 0xFF.
  if (content.size() + kPkcs1Overhead > width) return std::nullopt;
  const Bytes head = {0x00, 0x01};
  const Bytes separator = {0x00};
  // For a 256-byte modulus and the 51 bytes of a SHA-256 DigestInfo, 202 bytes of 0xFF fill the
  // gap.
  return join({head, Bytes(width - head.size() - separator.size() - content.size(), 0xFF), separator, content});
}

Block padDigest(const HashNames* hash, ByteView hashValue, size_t width) {
  return fits(hash, hashValue) ? padPkcs1(join({fromHex(hash->digestInfoPrefix), hashValue}), width) : std::nullopt;
}

// RFC 8017, 9.1.1, for a modulus of whole bytes.
Block padPss(const BCRYPT_PSS_PADDING_INFO& info, ByteView hashValue, size_t width) {
  const HashNames* hash = hashNamed(info.pszAlgId);
  if (!fits(hash, hashValue) || hashValue.size() + info.cbSalt + kPssOverhead > width) return std::nullopt;
  const Bytes salt = randomBytes(info.cbSalt);
  const Bytes seed = digest(hash->hash, join({Bytes(kPssZeroPrefix), hashValue, salt}));
  // With width 256, SHA-256 and a 32-byte salt this is 190 zeros, 0x01 and the salt, 223 bytes.
  // The seed and the trailer bring it to 256.
  Bytes data = join({Bytes(width - seed.size() - salt.size() - kPssOverhead), Bytes{0x01}, salt});
  Bytes mask;
  for (uint8_t counter = 0; mask.size() < data.size(); ++counter) {
    append(mask, digest(hash->hash, join({seed, Bytes{0, 0, 0, counter}})));
  }
  // The mask grows by whole digests and may be longer than the data (224 bytes against 223); the
  // surplus is ignored.
  std::transform(data.begin(), data.end(), mask.begin(), data.begin(), std::bit_xor<>());
  // Keeps the block, read as a number, below a modulus whose top bit is set.
  data.front() &= kAllButTopBit;
  return join({data, seed, Bytes{kPssTrailer}});
}

Block padAsCng(const CARD_SIGNING_INFO& info, ByteView data, size_t width) {
  // Comes before the null check because this type needs no padding record. Shorter data gets zeros
  // in front.
  if (info.dwPaddingType == CARD_PADDING_NONE) {
    return data.size() <= width ? Block(join({Bytes(width - data.size()), data})) : std::nullopt;
  }
  if (info.pPaddingInfo == nullptr) return std::nullopt;
  if (info.dwPaddingType == CARD_PADDING_PSS) {
    return padPss(*static_cast<const BCRYPT_PSS_PADDING_INFO*>(info.pPaddingInfo), data, width);
  }
  if (info.dwPaddingType != CARD_PADDING_PKCS1) return std::nullopt;
  // Without a hash name the data is padded as it stands, with no DigestInfo.
  const wchar_t* name = static_cast<const BCRYPT_PKCS1_PADDING_INFO*>(info.pPaddingInfo)->pszAlgId;
  return name == nullptr ? padPkcs1(data, width) : padDigest(hashNamed(name), data, width);
}

Block padAsCryptoApi(const CARD_SIGNING_INFO& info, ByteView data, size_t width) {
  // In these cases there is no DigestInfo to add.
  if ((info.dwSigningFlags & CRYPT_NOHASHOID) != 0 || info.aiHashAlg == 0 || info.aiHashAlg == CALG_SSL3_SHAMD5) {
    return padPkcs1(data, width);
  }
  return padDigest(findHash([&](const HashNames& hash) { return hash.algId == info.aiHashAlg; }), data, width);
}

}  // namespace

DWORD WINAPI padForSigning(CARD_SIGNING_INFO* info, DWORD width, DWORD* paddedSize, BYTE** padded) {
  const ByteView data(info->pbData, info->cbData);
  // The padding fields are read only if the record is new enough to have them and the flag says
  // they are filled.
  const bool cng =
      info->dwVersion >= CARD_SIGNING_INFO_CURRENT_VERSION && (info->dwSigningFlags & CARD_PADDING_INFO_PRESENT) != 0;
  const Block block = cng ? padAsCng(*info, data, width) : padAsCryptoApi(*info, data, width);
  if (!block) return static_cast<DWORD>(SCARD_E_INVALID_PARAMETER);

  *padded = static_cast<BYTE*>(caller_heap::allocate(block->size()));
  if (*padded == nullptr) return ERROR_OUTOFMEMORY;
  // CryptoAPI has RSA numbers least significant byte first.
  std::ranges::reverse_copy(*block, *padded);
  *paddedSize = static_cast<DWORD>(block->size());
  return ERROR_SUCCESS;
}

}  // namespace sim
