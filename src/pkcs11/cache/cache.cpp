/*
 * Runs the transactions of a token's cache and decides when the public image and its file are
 * brought together. Begin drops the values if the card's marker has changed, then looks at the
 * file when a sync is due. End and flush write a changed image back through checkpoint.
 */
#include "pkcs11/cache/cache.h"

#include "pkcs11/cache/cache_sync.h"
#include "property/property.h"
#include "tool/base/clock.h"

namespace vornik {
namespace {

// How long the image in memory is trusted without a look at the file.
constexpr int64_t kSyncIntervalMs = 50;

// The MAC is keyed with the marker, so a new marker outdates the kept MAC even when the image is
// the same.
void setFreshness(TOKEN_CACHE& cache, const CardMarker& marker) {
  if (marker != cache.freshness) cache.mac.reset();
  cache.freshness = marker;
}

// After a sync at tick 1000, the image serves until tick 1049, and tick 1050 is due. An empty
// image is due at once.
bool isSyncDue(const TOKEN_CACHE& cache) {
  return cache.image.empty() || !cache.lastSync || toolTickMs() >= *cache.lastSync + kSyncIntervalMs;
}

bool mustWriteBack(const TOKEN_CACHE& cache) { return cache.pub && cache.dirty && cache.enabled; }

Status checkpoint(TOKEN_CACHE& cache, const CardMarker& marker) {
  setFreshness(cache, marker);
  // The file may be written again below, so the next vkCacheUpdate has to delete it again.
  cache.updated = false;
  if (!mustWriteBack(cache)) return kOk;
  cache.dirty = false;
  return writePersistentCache(cache);
}

}  // namespace

void vkCacheInit(TOKEN_CACHE& cache, bool pub, const CardSerial& sn) {
  const TraceScope trace(kCacheModule);
  trace.serial("sn", sn).dec("pub", pub);
  trace.run([&] {
    TOKEN_CACHE fresh;
    fresh.pub = pub;
    fresh.sn = sn;
    fresh.enabled = vkPropGetIntValue(pub ? kPropEnablePubCache : kPropEnablePrvCache) != 0;
    cache = std::move(fresh);
  });
}

void vkCacheFree(TOKEN_CACHE& cache) {
  runOnCache(TraceScope(kCacheModule), cache, [&] {
    cache.image.clear();
    cache.protectedImage.reset();
    cache.loaded = false;
    cache.mac.reset();
    // The index holds offsets into the image and means nothing once that is gone.
    htFree(cache.nameIndex);
  });
}

Status vkCacheBeginTransaction(TOKEN_CACHE& cache, const CardMarker& marker) {
  return runOnCache(TraceScope(kCacheModule), cache, [&] {
    // A second begin fails here but leaves the open transaction open.
    if (std::exchange(cache.inTransaction, true)) return kErrWrongState;
    // Must come before setFreshness, which overwrites the old marker.
    if (marker != cache.freshness) vkCacheFree(cache);
    setFreshness(cache, marker);
    return cache.pub && isSyncDue(cache) ? refreshPersistentCache(cache) : kOk;
  });
}

Status vkCacheEndTransaction(TOKEN_CACHE& cache, const CardMarker& marker) {
  return runOnCache(TraceScope(kCacheModule), cache, [&] {
    return std::exchange(cache.inTransaction, false) ? checkpoint(cache, marker) : kErrWrongState;
  });
}

Status vkCacheFlushPersistentData(TOKEN_CACHE& cache, const CardMarker& marker) {
  return runOnCache(TraceScope(kCacheModule), cache, [&] {
    if (!cache.inTransaction) return kErrWrongState;
    return mustWriteBack(cache) ? checkpoint(cache, marker) : kOk;
  });
}

Status vkCacheUpdate(TOKEN_CACHE& cache) {
  return runOnCache(TraceScope(kCacheModule), cache, [&] {
    if (!cache.inTransaction) return kErrWrongState;
    if (cache.pub && !std::exchange(cache.updated, true)) cachePersistentClear(cache.sn);
    return kOk;
  });
}

}  // namespace vornik
