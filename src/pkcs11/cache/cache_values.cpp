/*
 * Reads, writes and clears single values of a token's cache, and only within a transaction. Reads
 * go through withValue and changes through replace, and both load a public cache from its file on
 * first use. A public cache keeps its image as plain bytes in cache.image; a private one keeps it
 * in cache.protectedImage, which is opened anew for each access. The name index remembers record
 * offsets for both kinds, so a change of the image has to empty it. The vkCache functions report a
 * Status, while the others reduce it to a bool, an optional or nothing.
 */
#include <windows.h>

#include "pkcs11/cache/cache.h"
#include "pkcs11/cache/cache_image.h"
#include "pkcs11/cache/cache_sync.h"

namespace vornik {
namespace {

Status ensureLoaded(TOKEN_CACHE& cache) {
  return cache.pub && !cache.loaded ? readPersistentCache(cache, nullptr) : kOk;
}

// A hit trusts the stored offset without comparing the name again, so the index must never outlive
// a move of records. An absent name is not remembered, and a failed insert costs only another
// scan.
std::optional<CACHE_RECORD> findIndexed(TOKEN_CACHE& cache, ByteView image, std::string_view name) {
  if (const size_t* const offset = htFind(cache.nameIndex, name)) return cacheRecordAt(image, *offset);
  const auto record = cacheImageFind(image, name);
  if (record) ignoreStatus(htInsert(cache.nameIndex, name, record->offset));
  return record;
}

// Hands the value to `take`, while the private image is deciphered.
template <class Take>
Status withValue(TOKEN_CACHE& cache, const CacheKey& key, Take take) {
  if (!cache.inTransaction) return kErrWrongState;
  TRY(ensureLoaded(cache));
  // Declared outside the search because the record found may point into it until `take` has
  // returned.
  ProtectedView plain;
  // A value that looks absent is not cleared, so it must not come back.
  if (cache.protectedImage && plain.open(cache.protectedImage) != kOk) vkCacheFree(cache);
  const auto record = findIndexed(cache, cache.pub ? cache.image.view() : plain.bytes(), key.view());
  return record ? take(record->data) : kErrNotFound;
}

// The mac was made for the old contents, and the offsets in the index may no longer hit the start
// of a record.
void noteChange(TOKEN_CACHE& cache) {
  cache.dirty = true;
  cache.mac.reset();
  htFree(cache.nameIndex);
}

// Without a value the key is only removed.
Status replaceIn(TOKEN_CACHE& cache, Buffer& image, const CacheKey& key, std::optional<ByteView> value) {
  // Removal runs first, so a replaced key does not occur twice. Clearing a key that was not there
  // leaves the cache unmarked.
  if (cacheImageRemove(image, key.view()) || value) noteChange(cache);
  return value ? cacheImageInsert(image, key.c_str(), *value, lstrcmpiA) : kOk;
}

Status replaceInPrivate(TOKEN_CACHE& cache, const CacheKey& key, std::optional<ByteView> value) {
  // Ends here before the image is taken out, so clearing an absent key does not make the cache
  // dirty.
  if (!value && !cacheHas(cache, key)) return kOk;
  // Taken out first: whatever fails below, the old value is gone.
  const ProtectedBuffer old = std::move(cache.protectedImage);
  noteChange(cache);
  Buffer image;
  if (old) TRY(old.copyTo(image));
  TRY(replaceIn(cache, image, key, value));
  return cache.protectedImage.assign(image);
}

Status replace(TOKEN_CACHE& cache, const CacheKey& key, std::optional<ByteView> value) {
  if (!cache.inTransaction) return kErrWrongState;
  if (!cache.pub) return replaceInPrivate(cache, key, value);
  TRY(ensureLoaded(cache));
  return replaceIn(cache, cache.image, key, value);
}

}  // namespace

Status vkCacheGet(TOKEN_CACHE& cache, const CacheKey& key, Buffer& value) {
  return withValue(cache, key, [&](ByteView found) { return value.assign(found); });
}

Status vkCacheGet(TOKEN_CACHE& cache, const CacheKey& key, MutableBytes out, size_t& length) {
  return withValue(cache, key, [&](ByteView found) {
    // Set before the copy, so a caller whose `out` is too small still learns the size.
    length = found.size();
    return copyBytes(found, out);
  });
}

Status vkCacheSet(TOKEN_CACHE& cache, const CacheKey& key, ByteView value) { return replace(cache, key, value); }

Status vkCacheClear(TOKEN_CACHE& cache, const CacheKey& key) {
  const TraceScope trace(kCacheModule);
  trace.str("key", key.c_str());
  return trace.run([&] { return replace(cache, key, std::nullopt); });
}

bool cacheHas(TOKEN_CACHE& cache, const CacheKey& key) {
  return withValue(cache, key, [](ByteView) { return kOk; }) == kOk;
}

bool cacheGet(TOKEN_CACHE& cache, const CacheKey& key, Buffer& value) { return vkCacheGet(cache, key, value) == kOk; }

bool cacheGetExact(TOKEN_CACHE& cache, const CacheKey& key, MutableBytes out) {
  // A value of another size counts as absent: three stored bytes read through cacheGetU32 give
  // nullopt.
  const auto take = [&](ByteView found) { return found.size() == out.size() ? copyBytes(found, out) : kErrNotFound; };
  return withValue(cache, key, take) == kOk;
}

std::optional<uint8_t> cacheGetByte(TOKEN_CACHE& cache, const CacheKey& key) {
  uint8_t value = 0;
  return cacheGetExact(cache, key, mutableBytesOf(value)) ? std::optional(value) : std::nullopt;
}

std::optional<uint32_t> cacheGetU32(TOKEN_CACHE& cache, const CacheKey& key) {
  ByteArray<sizeof(uint32_t)> bytes{};
  return cacheGetExact(cache, key, bytes) ? std::optional(ByteReader(bytes).u32le()) : std::nullopt;
}

// Drops every failure, even kErrWrongState outside a transaction; a caller that must know uses
// vkCacheSet.
void cacheSet(TOKEN_CACHE& cache, const CacheKey& key, ByteView value) { ignoreStatus(vkCacheSet(cache, key, value)); }

void cacheSetByte(TOKEN_CACHE& cache, const CacheKey& key, uint8_t value) { cacheSet(cache, key, bytesOf(value)); }

void cacheSetU32(TOKEN_CACHE& cache, const CacheKey& key, uint32_t value) {
  ByteArray<sizeof value> bytes{};
  // Fixed byte order, matched by cacheGetU32: 0x01020304 is kept as 04 03 02 01.
  cacheSet(cache, key, ByteWriter(bytes).u32le(value).written());
}

void cacheClear(TOKEN_CACHE& cache, const CacheKey& key) { ignoreStatus(vkCacheClear(cache, key)); }

}  // namespace vornik
