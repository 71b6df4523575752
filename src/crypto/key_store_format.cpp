#include "crypto/key_store_format.h"

#include "tool/base/byte_reader.h"

namespace vornik {
namespace {

constexpr uint8_t kEntryKind = 1;
constexpr uint8_t kPlainRecord = 0;
constexpr uint8_t kEncipheredRecord = 1;

Status readEntry(ByteReader& in, SM_KEY_ENTRY& entry) {
  in.require(in.u8() == kEntryKind);
  const uint8_t recordKind = in.u8();
  in.require(recordKind == kPlainRecord || recordKind == kEncipheredRecord);
  entry.enciphered = recordKind == kEncipheredRecord;
  entry.wrappedKey = in.array<kOaepBlockSize>();
  entry.nonce = in.array<kCcmNonceSize>();
  const size_t length = in.u16le();
  in.require(length <= kMaxSmKeyData && length % 2 == 0 && (!entry.enciphered || length >= kCcmTagSize));
  TRY(entry.data.assign(in.bytes(length)));
  return in.status();
}

}  // namespace

Status sm_parse_keys(ByteView value, SM_KEYS& store) {
  ByteReader in(value);
  SM_KEYS parsed{.version = in.u16le()};
  const size_t count = in.u8();
  in.require(parsed.version == kSmKeysVersion && count > 0);
  for (size_t i = 0; i < count; ++i) {
    SM_KEY_ENTRY entry;
    TRY(readEntry(in, entry));
    if (parsed.entries.pushBack(entry) != kOk) return CKR_HOST_MEMORY;
  }
  TRY(in.finish());
  store = std::move(parsed);
  return kOk;
}

}  // namespace vornik
