/*
 * Remembers what was learned about a card reader, and the certificates of a signing reader, in one
 * of the token's two caches or, depending on a setting, not at all. Entries count only while the
 * stored reader name equals the name of the slot, so a change of reader makes them void.
 * Certificates must also match the stored reader id. Reader information is stored as a set after a
 * clearing, and a failed restore clears it again.
 */
#include "pkcs11/reader/reader_cache.h"

#include "pkcs11/reader/reader_features.h"
#include "pkcs11/token/token.h"
#include "property/property.h"
#include "tool/base/text.h"

namespace vornik {
namespace {

constexpr char kKeyName[] = "PPAD_NAME";
constexpr char kKeyType[] = "PPAD_TYPE";
constexpr char kKeyConfig[] = "PPAD_PROP";
constexpr char kKeySwysRecord[] = "SWYS_PROP";
constexpr char kKeySwysSerial[] = "SWYS_SN";  // always private: no other process vouches for the reader
constexpr char kKeyCertOwner[] = "SWYS_RSN_CERT";
constexpr char kKeyCertMap[] = "SWYS_CERT_MAP";

// The cache is cleared by counting up to this number, so a certificate stored under a higher one
// would never be removed.
constexpr uint8_t kLastCertNumber = 0x13;

CacheKey certKey(uint8_t number) { return {"SWYS_CERT_%X", number}; }

// Null when caching is off.
TOKEN_CACHE* chosenCache(TOKEN_CONTEXT& token) {
  enum Choice { kPublic, kPrivate };
  switch (vkPropGetIntValue(kPropReaderInfoCache)) {
    case kPublic: return &token.publicCache;
    case kPrivate: return &token.privateCache;
    default: return nullptr;
  }
}

// A missing entry and a different value both give false.
bool holds(TOKEN_CACHE& cache, const CacheKey& key, ByteView expected) {
  Buffer value;
  return cacheGet(cache, key, value) && equalBytes(value, expected);
}

// Null unless its entries were made for this reader.
TOKEN_CACHE* cacheOfThisReader(TOKEN_CONTEXT& token) {
  TOKEN_CACHE* const cache = chosenCache(token);
  const ByteView name = asBytes(token.slot.name.view());
  // A slot without a name never matches, since an empty name could not tell readers apart.
  return cache && !name.empty() && holds(*cache, kKeyName, name) ? cache : nullptr;
}

std::optional<READER_CONFIG> readConfig(TOKEN_CACHE& cache) {
  Buffer encoded;
  return cacheGet(cache, kKeyConfig, encoded) ? readerConfigDecode(encoded) : std::nullopt;
}

// The record may come from the public cache, so its serial has to agree with the one in the
// private cache. Both must be present; case does not matter.
bool isKnownSigningReader(TOKEN_CONTEXT& token, ByteView record) {
  ByteView serial;
  Buffer known;
  return swysFindSerial(record, serial) == kOk && cacheGet(token.privateCache, kKeySwysSerial, known) &&
         equalIgnoringCase(asText(serial), asText(known));
}

// Changes nothing until every check has passed, then sets the reader type, the configuration and
// the record together. On false the caller's values are untouched.
bool restoreReaderInfo(TOKEN_CONTEXT& token, READER_CONFIG& config, Buffer& swysRecord) {
  TOKEN_CACHE* const cache = cacheOfThisReader(token);
  const uint32_t type = cache ? cacheGetU32(*cache, kKeyType).value_or(kReaderUnknown) : kReaderUnknown;
  // Also covers a missing cache, which gives kReaderUnknown; below this line `cache` is not null.
  if (type != kReaderRegular && type != kReaderPinPad && type != kReaderSigning) return false;

  // A regular reader needs no stored configuration and gets the default one. For the other two
  // types a missing or undecodable entry means failure.
  const auto found = type == kReaderRegular ? READER_CONFIG{} : readConfig(*cache);
  if (!found) return false;
  Buffer record;
  // Only a signing reader needs the record; for the other types `swysRecord` ends up empty.
  if (type == kReaderSigning && !(cacheGet(*cache, kKeySwysRecord, record) && isKnownSigningReader(token, record))) {
    return false;
  }

  token.slot.pcsc.readerType = static_cast<READER_TYPE>(type);
  config = *found;
  swysRecord = std::move(record);
  return true;
}

// A different reader or owner clears all cached certificates. When the owner is right and just
// this entry is missing, the others are kept.
Status getCertEntry(TOKEN_CONTEXT& token, ByteView readerId, const CacheKey& key, Buffer& value) {
  TOKEN_CACHE* const cache = cacheOfThisReader(token);
  if (cache && holds(*cache, kKeyCertOwner, readerId)) return cacheGet(*cache, key, value) ? kOk : kErrNotFound;
  ppadClearCertCache(token);
  return kErrNotFound;
}

Status setCertEntry(TOKEN_CONTEXT& token, ByteView readerId, const CacheKey& key, ByteView value) {
  TOKEN_CACHE* const cache = cacheOfThisReader(token);
  if (!cache || !holds(*cache, kKeyCertOwner, readerId)) {
    // The old certificates must go before the new owner is written, or they would pass as
    // belonging to the new reader. If writing the owner fails, nothing is stored under it.
    ppadClearCertCache(token);
    if (!cache) return kErrNotFound;
    TRY(vkCacheSet(*cache, kKeyCertOwner, readerId));
  }
  return vkCacheSet(*cache, key, value);
}

}  // namespace

Status ppadCheckCachedReader(TOKEN_CONTEXT& token) { return cacheOfThisReader(token) ? kOk : kErrNotFound; }

void ppadClearReaderCache(TOKEN_CONTEXT& token) {
  TraceScope(kReaderModule).run([&] {
    TOKEN_CACHE* const cache = chosenCache(token);
    if (!cache) return;
    if (token.slotType && token.slotType->clearReaderCache) ignoreStatus(token.slotType->clearReaderCache(token.slot));
    // Certificates stay in place here; they are guarded by their own owner entry. The serial is
    // removed from the private cache whichever cache is chosen.
    for (const char* key : {kKeyName, kKeyType, kKeyConfig, kKeySwysRecord}) cacheClear(*cache, key);
    cacheClear(token.privateCache, kKeySwysSerial);
  });
}

Status ppadGetCachedReaderInfo(TOKEN_CONTEXT& token, READER_CONFIG& config, Buffer& swysRecord) {
  if (restoreReaderInfo(token, config, swysRecord)) return kOk;
  // Leftovers that failed a check are removed, so a later call cannot pick up part of them.
  ppadClearReaderCache(token);
  return kErrNotFound;
}

void ppadSetCachedReaderInfo(TOKEN_CONTEXT& token, const READER_CONFIG& config, ByteView swysRecord) {
  // Clearing first matters when the new reader has fewer entries: an old signing record would
  // otherwise remain under the new reader's name.
  ppadClearReaderCache(token);
  TOKEN_CACHE* const cache = chosenCache(token);
  if (!cache) return;
  cacheSet(*cache, kKeyName, asBytes(token.slot.name.view()));
  // The type is taken from the slot, so the caller has to set it there before this call.
  cacheSetU32(*cache, kKeyType, token.slot.pcsc.readerType);
  if (Buffer encoded; readerConfigEncode(config, encoded) == kOk) cacheSet(*cache, kKeyConfig, encoded);
  // A record without a serial is not stored. For a signing reader the next restore then fails and
  // the reader has to be examined again.
  if (ByteView serial; swysFindSerial(swysRecord, serial) == kOk) {
    cacheSet(*cache, kKeySwysRecord, swysRecord);
    cacheSet(token.privateCache, kKeySwysSerial, serial);
  }
}

// Unlike ppadGetCachedReaderInfo, this neither looks at the reader type nor clears anything on a
// miss.
std::optional<READER_CONFIG> ppadGetCachedConfig(TOKEN_CONTEXT& token) {
  TOKEN_CACHE* const cache = cacheOfThisReader(token);
  return cache ? readConfig(*cache) : std::nullopt;
}

Status ppadGetCachedCertMap(TOKEN_CONTEXT& token, ByteView readerId, Buffer& map) {
  return getCertEntry(token, readerId, kKeyCertMap, map);
}

Status ppadSetCachedCertMap(TOKEN_CONTEXT& token, ByteView readerId, ByteView map) {
  return setCertEntry(token, readerId, kKeyCertMap, map);
}

Status ppadGetCachedCert(TOKEN_CONTEXT& token, ByteView readerId, uint8_t number, Buffer& certificate) {
  return getCertEntry(token, readerId, certKey(number), certificate);
}

Status ppadSetCachedCert(TOKEN_CONTEXT& token, ByteView readerId, uint8_t number, ByteView certificate) {
  if (number > kLastCertNumber) return kErrInvalidArgument;  // it would outlive a change of reader
  return setCertEntry(token, readerId, certKey(number), certificate);
}

// Leaves the owner entry alone; setCertEntry writes the new owner right after calling this.
void ppadClearCertCache(TOKEN_CONTEXT& token) {
  TOKEN_CACHE* const cache = chosenCache(token);
  if (!cache) return;
  cacheClear(*cache, kKeyCertMap);
  for (uint8_t number = 0; number <= kLastCertNumber; ++number) cacheClear(*cache, certKey(number));
}

}  // namespace vornik
