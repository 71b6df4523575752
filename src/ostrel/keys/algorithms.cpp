#include "ostrel/keys/algorithms.h"

#include "crypto/context.h"
#include "crypto/rsa_padding.h"
#include "pkcs11/object/constants.h"
#include "tool/base/byte_reader.h"
#include "tool/base/table.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr CardHash kCardHashes[] = {
    {HashCode::kSha1, CKM_SHA_1, kSha1Size, 0x12, 0x15, 0x14, 0x1D},
    {HashCode::kSha256, CKM_SHA256, kSha256Size, 0x42, 0x45, 0x44, 0x4D},
    {HashCode::kSha384, CKM_SHA384, kSha384Size, 0x52, 0x55, 0x54, 0x5D},
    {HashCode::kSha512, CKM_SHA512, kSha512Size, 0x62, 0x65, 0x64, 0x6D},
};

// The start of a DigestInfo, up to the hash itself.
struct DigestInfoHeader {
  HashCode code;
  std::string_view bytes;
  const char* message = nullptr;
  bool withoutParameters = false;
};

using namespace std::string_view_literals;

// Of the hashes that the card does not know.
constexpr DigestInfoHeader kHostHeaders[] = {
    {HashCode::kMd2, "\x30\x20\x30\x0c\x06\x08\x2a\x86\x48\x86\xf7\x0d\x02\x02\x05\x00\x04\x10"sv},
    {HashCode::kMd4, "\x30\x20\x30\x0c\x06\x08\x2a\x86\x48\x86\xf7\x0d\x02\x04\x05\x00\x04\x10"sv},
    {HashCode::kMd5, "\x30\x20\x30\x0c\x06\x08\x2a\x86\x48\x86\xf7\x0d\x02\x05\x05\x00\x04\x10"sv},
};

// Of those whose DigestInfo is too long for the card to take whole.
constexpr DigestInfoHeader kCardHeaders[] = {
    {HashCode::kSha256, "\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20"sv,
     "Found SHA_256_HEADER"},
    {HashCode::kSha256, "\x30\x2f\x30\x0b\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x04\x20"sv,
     "Found SHA_256_HEADER2", true},
    {HashCode::kSha384, "\x30\x41\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x02\x05\x00\x04\x30"sv,
     "Found SHA_384_HEADER"},
    {HashCode::kSha384, "\x30\x3f\x30\x0b\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x02\x04\x30"sv,
     "Found SHA_384_HEADER", true},
    {HashCode::kSha512, "\x30\x51\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x03\x05\x00\x04\x40"sv,
     "Found SHA_512_HEADER"},
    {HashCode::kSha512, "\x30\x4f\x30\x0b\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x03\x04\x40"sv,
     "Found SHA_512_HEADER2", true},
};

constexpr size_t kMaxHashDataSize = 512;

constexpr size_t kMinSignatureFill = 9;

Status unpadSignatureBlock(ByteView block, ByteView& digestInfo) {
  ByteReader in(block, CKR_DATA_INVALID);
  in.require(in.u16be() == kSignatureBlockType);
  in.require(allBytesAre(in.bytes(kMinSignatureFill), kSignatureFill));
  while (in.peek() == kSignatureFill) in.skip(1);
  in.require(in.u8() == 0);
  digestInfo = in.rest();
  return in.status();
}

}  // namespace

std::span<const CardHash> cardHashes() { return kCardHashes; }
const CardHash* cardHashOf(HashCode code) { return findRow(kCardHashes, code, &CardHash::code); }
const CardHash* cardHashOfMechanism(uint32_t mechanism) {
  return findRow(kCardHashes, mechanism, &CardHash::mechanism);
}

Status hashDataFor(Padding padding, HashCode code, bool ecc, ByteView hash, HashData& data) {
  HashData built{.header = {}, .hash = hash};
  if (const DigestInfoHeader* const header = findRow(kHostHeaders, code, &DigestInfoHeader::code)) {
    if (padding == Padding::kPss) return CKR_MECHANISM_INVALID;
    built.header = asBytes(header->bytes);
  } else if (const CardHash* const known = cardHashOf(code)) {
    built.reference = ecc ? known->ecdsaReference : known->pkcs1Reference;
    if (padding == Padding::kPss) built.reference = known->pssReference;
  }
  if (built.header.size() + hash.size() > kMaxHashDataSize) return CKR_DATA_LEN_RANGE;
  data = built;
  return kOk;
}

Status hashDataOfBlock(ByteView block, bool tolerant, HashData& data) {
  ByteView digestInfo;
  TRY(unpadSignatureBlock(block, digestInfo));
  for (const DigestInfoHeader& header : kCardHeaders) {
    if ((header.withoutParameters && !tolerant) || !startsWith(digestInfo, asBytes(header.bytes))) continue;
    kTrace.message(header.message);
    return hashDataFor(Padding::kPkcs1, header.code, false, digestInfo.subspan(header.bytes.size()), data);
  }
  kTrace.message("Found HASH_PKCS_NO");
  return hashDataFor(Padding::kPkcs1, HashCode::kNone, false, digestInfo, data);
}

uint8_t decipherReference(Padding padding, HashCode code) {
  if (padding != Padding::kOaep) return kReferencePkcs1Decipher;
  const CardHash* const known = cardHashOf(code);
  return (known ? known : cardHashOf(HashCode::kSha1))->oaepReference;
}

}  // namespace vornik
