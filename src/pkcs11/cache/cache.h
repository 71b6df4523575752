// Named values that spare the card a command. A token has two caches: the public one is shared with other processes
// through a file, and the private one stays in protected memory. Both hold for one marker of one card.
//
// Any user can write the file, so a value that comes out of a cache is outside input. What decides how a secret
// travels, whether a check runs or which card is trusted is therefore kept in `ownCache`, and never read from the
// shared file.
#pragma once

#include <optional>

#include "crypto/protected_buffer.h"
#include "pkcs11/cache/card_identity.h"
#include "tool/base/buffer.h"
#include "tool/base/format.h"
#include "tool/base/hash_table.h"

namespace vornik {

struct TOKEN_CONTEXT;

// The name of a value, compared without regard to case: "fw", or CacheKey("pubm_%X", keyId).
class CacheKey : public FixedString<128> {
 public:
  constexpr CacheKey(const char* name) : FixedString(name) {}
  template <class First, class... Rest>
  CacheKey(const char* pattern, First first, Rest... rest) : FixedString(format(pattern, first, rest...)) {}
};

struct TOKEN_CACHE {
  bool pub = false;
  bool enabled = false;  // a disabled public cache works in memory alone
  bool inTransaction = false;
  bool updated = false;  // the file was deleted in this transaction
  bool dirty = false;    // the image has changed since it was written to the file
  bool loaded = false;   // the file has been looked at since the image was last dropped
  std::optional<int64_t> lastSync;
  CardSerial sn{};
  CardMarker freshness{};
  std::optional<CacheMac> mac;
  Buffer image;                    // of the public cache
  ProtectedBuffer protectedImage;  // of the private one
  HASH_TABLE<size_t> nameIndex;    // the offsets of the records that were asked for
};

// Starts afresh, empty and outside a transaction, for the card `sn`.
void vkCacheInit(TOKEN_CACHE& cache, bool pub, const CardSerial& sn);
// Drops the values held in memory. A transaction stays open.
void vkCacheFree(TOKEN_CACHE& cache);

// Values are usable between begin and end. Out of turn, these and all below give kErrWrongState. kErrUnexpected says
// only that the file could not be used: the transaction has been opened or closed all the same.
Status vkCacheBeginTransaction(TOKEN_CACHE& cache, const CardMarker& marker);
// Both write a changed public image to its file, as valid for `marker`.
Status vkCacheEndTransaction(TOKEN_CACHE& cache, const CardMarker& marker);
Status vkCacheFlushPersistentData(TOKEN_CACHE& cache, const CardMarker& marker);
// Announces a write to the card: deletes the file, which that write would make stale.
Status vkCacheUpdate(TOKEN_CACHE& cache);

// kErrNotFound for a miss. With kErrBufferTooSmall, `length` is the length of the value.
Status vkCacheGet(TOKEN_CACHE& cache, const CacheKey& key, Buffer& value);
Status vkCacheGet(TOKEN_CACHE& cache, const CacheKey& key, MutableBytes out, size_t& length);
// Within a transaction the old value is gone even when these fail.
Status vkCacheSet(TOKEN_CACHE& cache, const CacheKey& key, ByteView value);
Status vkCacheClear(TOKEN_CACHE& cache, const CacheKey& key);

// The same for code that asks the card anyway when the cache does not help. Any failure is a miss, and so is a value of
// another length than the one asked for.
bool cacheHas(TOKEN_CACHE& cache, const CacheKey& key);
bool cacheGet(TOKEN_CACHE& cache, const CacheKey& key, Buffer& value);
bool cacheGetExact(TOKEN_CACHE& cache, const CacheKey& key, MutableBytes out);
std::optional<uint8_t> cacheGetByte(TOKEN_CACHE& cache, const CacheKey& key);
std::optional<uint32_t> cacheGetU32(TOKEN_CACHE& cache, const CacheKey& key);

void cacheSet(TOKEN_CACHE& cache, const CacheKey& key, ByteView value);
void cacheSetByte(TOKEN_CACHE& cache, const CacheKey& key, uint8_t value);
void cacheSetU32(TOKEN_CACHE& cache, const CacheKey& key, uint32_t value);

void cacheClear(TOKEN_CACHE& cache, const CacheKey& key);
void cacheClearBoth(TOKEN_CONTEXT& token, const CacheKey& key);

// The cache of what this process has learnt from the card itself.
TOKEN_CACHE& ownCache(TOKEN_CONTEXT& token);

}  // namespace vornik
