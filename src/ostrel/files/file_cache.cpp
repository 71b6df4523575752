#include "ostrel/files/file_cache.h"

#include "ostrel/engine/kept_values.h"

namespace vornik {
namespace {

CacheKey infoKey(const SCARD_PATH& path) { return {kCacheFileInfo, cardPathToString(path).c_str()}; }
CacheKey dataKey(const SCARD_PATH& path) { return {kCacheFileData, cardPathToString(path).c_str()}; }

// Until the interface is known, a file's contents count as public only when they are so over both.
bool isPublic(const OSR_SHARED_STATE& osr, const FILE_INFO& info) {
  if (osr.contactless) return osr_isPublicFile(info, *osr.contactless);
  return osr_isPublicFile(info, false) && osr_isPublicFile(info, true);
}

bool isNeverRead(const OSR_SHARED_STATE& osr, const FILE_INFO& info) {
  const auto never = [&](bool contactless) {
    return osr_getSecCondition(info, contactless, kAmReadBinary) == kConditionNever;
  };
  return osr.contactless ? never(*osr.contactless) : never(false) || never(true);
}

}  // namespace

std::optional<FILE_INFO> cachedFileInfo(TOKEN_CONTEXT& token, const SCARD_PATH& path) {
  StoredFileInfo stored{};
  const CacheKey key = infoKey(path);
  if (!cacheGetExact(osr_cacheFor(token, key), key, stored)) return std::nullopt;
  const FILE_INFO info = decodeFileInfo(stored);
  if (!info.isMissing() && info.id != fileIdOf(path)) return std::nullopt;
  return info;
}

bool cachedFileData(TOKEN_CONTEXT& token, const SCARD_PATH& path, Buffer& data) {
  const CacheKey key = dataKey(path);
  return cacheGet(osr_cacheFor(token, key), key, data) || cacheGet(token.privateCache, key, data);
}

void rememberFileInfo(TOKEN_CONTEXT& token, const SCARD_PATH& path, const FILE_INFO& info) {
  const CacheKey key = infoKey(path);
  cacheSet(osr_cacheFor(token, key), key, encodeFileInfo(info));
}

void rememberFile(TOKEN_CONTEXT& token, const SCARD_PATH& path, const FILE_INFO& info, ByteView data) {
  rememberFileInfo(token, path, info);
  const CacheKey key = dataKey(path);
  cacheClearBoth(token, key);
  if (data.empty() || isNeverRead(token.osr, info)) return;
  cacheSet(isPublic(token.osr, info) ? osr_cacheFor(token, key) : token.privateCache, key, data);
}

void rememberMissingFile(TOKEN_CONTEXT& token, const SCARD_PATH& path) { rememberFile(token, path, {}, {}); }

void forgetFile(TOKEN_CONTEXT& token, const SCARD_PATH& path) {
  cacheClearBoth(token, infoKey(path));
  cacheClearBoth(token, dataKey(path));
}

}  // namespace vornik
