// Between the image of a public cache and its file. For the cache's own use.
#pragma once

#include "pkcs11/cache/cache.h"
#include "pkcs11/cache/cache_file.h"
#include "tool/trace/trace.h"

namespace vornik {

inline constexpr TraceModule kCacheModule{"Cache", kTraceCategoryCache};

// Runs `body` in `trace`, which is told first which cache it is about.
template <class Body>
auto runOnCache(const TraceScope& trace, const TOKEN_CACHE& cache, Body body) {
  return trace.run([&] {
    trace.serial("cache->sn", cache.sn).dec("cache->pub", cache.pub).message("Cache");
    return body();
  });
}

// Replaces the image with that of the file, which is opened unless it is given. A file that does not verify is deleted
// and leaves the cache empty. Fails only with kErrNoMemory.
Status readPersistentCache(TOKEN_CACHE& cache, const CacheFile* file);

// Reloads the image if another process has changed the file. kErrUnexpected when there is no file.
Status refreshPersistentCache(TOKEN_CACHE& cache);

Status writePersistentCache(TOKEN_CACHE& cache);

}  // namespace vornik
