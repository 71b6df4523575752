#include "pkcs11/cache/cache_sync.h"

#include "crypto/digest.h"
#include "pkcs11/cache/cache_dump.h"
#include "pkcs11/cache/cache_image.h"
#include "tool/base/clock.h"

namespace vornik {
namespace {

constexpr ByteArray<1> kMacPrefix = {0x02};

// The key is no secret: the MAC shows up a stale or damaged file, not a forged one.
Status computeMac(const TOKEN_CACHE& cache, ByteView image, CacheMac& mac) {
  ByteArray<sizeof(CardMarker) + sizeof(CardSerial)> key{};
  ByteWriter(key).bytes(cache.freshness).bytes(cache.sn);
  DigestBytes digest;
  TRY(cryptoHmac(cryptoAlgSha1, key, {kMacPrefix, image}, digest));
  return copyBytes(digest, mac);
}

Status ensureMac(TOKEN_CACHE& cache) {
  if (cache.mac) return kOk;
  CacheMac mac{};
  TRY(computeMac(cache, cache.image, mac));
  cache.mac = mac;
  return kOk;
}

// kErrInvalidData for a file that is stale, damaged or foreign.
Status readImage(TOKEN_CACHE& cache, const CacheFile& file) {
  CacheMac stored{};
  size_t size = 0;
  TRY(cachePersistentReadMac(file, stored));
  TRY(cachePersistentGetDataSize(file, size));
  if (size > kMaxCacheImageSize) return kErrInvalidData;

  Buffer image;
  TRY(image.allocate(size));
  TRY(cachePersistentReadData(file, image));
  CacheMac actual{};
  TRY(computeMac(cache, image, actual));
  if (actual != stored || !cacheImageIsValid(image)) return kErrInvalidData;

  cacheDump(image, actual);
  cache.image = std::move(image);
  cache.mac = actual;
  return kOk;
}

Status load(TOKEN_CACHE& cache, const CacheFile& file) {
  const Status rv = file ? readImage(cache, file) : kOk;
  // A file that we go on without would keep the values that are changed or cleared meanwhile.
  if (rv == kErrInvalidData || isOutOfMemory(rv)) cachePersistentClear(cache.sn);
  return isOutOfMemory(rv) ? kErrNoMemory : kOk;
}

}  // namespace

Status readPersistentCache(TOKEN_CACHE& cache, const CacheFile* file) {
  return runOnCache(TraceScope(kCacheModule), cache, [&] {
    vkCacheFree(cache);
    cache.loaded = true;
    if (!cache.enabled) return kOk;
    cache.lastSync = toolTickMs();
    return file ? load(cache, *file) : load(cache, cacheFileOpen(cache.sn, false));
  });
}

Status refreshPersistentCache(TOKEN_CACHE& cache) {
  cache.lastSync = toolTickMs();
  cache.loaded = true;
  const CacheFile file = cacheFileOpen(cache.sn, false);
  if (!file) return kErrUnexpected;

  CacheMac stored{};
  TRY(cachePersistentReadMac(file, stored));
  if (!cache.image.empty() && ensureMac(cache) == kOk && cache.mac == stored) return kOk;
  return readPersistentCache(cache, &file);
}

Status writePersistentCache(TOKEN_CACHE& cache) {
  if (const Status rv = ensureMac(cache); rv != kOk) {
    cachePersistentClear(cache.sn);  // it holds values that have changed since
    return rv;
  }
  const CacheFile file = cacheFileOpen(cache.sn, true);
  if (!file) return kErrUnexpected;
  TRY(cachePersistentWriteMac(file, *cache.mac));
  TRY(cachePersistentWriteData(file, cache.image));
  cache.lastSync = toolTickMs();
  return kOk;
}

}  // namespace vornik
