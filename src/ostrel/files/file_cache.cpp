#include "ostrel/files/file_cache.h"

namespace vornik {
namespace {

CacheKey infoKey(const SCARD_PATH& path) { return {kCacheFileInfo, cardPathToString(path).c_str()}; }
CacheKey dataKey(const SCARD_PATH& path) { return {kCacheFileData, cardPathToString(path).c_str()}; }

// The files that tell how a PIN travels, what it must be and to which others it is linked, and whether the card
// needs a channel. Everything of theirs stays in this process.
constexpr SCARD_PATH kOwnFiles[] = {kPathPinInfo, kPathPinPolicy, kPathPropertyFile, kPathPinLinks};

bool isOwnFile(const SCARD_PATH& path) {
  const auto ids = [](const SCARD_PATH& of) { return std::span(of.data).first(of.length); };
  return std::ranges::any_of(kOwnFiles, [&](const SCARD_PATH& own) { return std::ranges::equal(ids(own), ids(path)); });
}

TOKEN_CACHE& infoCache(TOKEN_CONTEXT& token, const SCARD_PATH& path) {
  return isOwnFile(path) ? ownCache(token) : token.publicCache;
}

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
  if (!cacheGetExact(infoCache(token, path), infoKey(path), stored)) return std::nullopt;
  const FILE_INFO info = decodeFileInfo(stored);
  if (!info.isMissing() && info.id != fileIdOf(path)) return std::nullopt;
  return info;
}

bool cachedFileData(TOKEN_CONTEXT& token, const SCARD_PATH& path, Buffer& data) {
  const CacheKey key = dataKey(path);
  return (!isOwnFile(path) && cacheGet(token.publicCache, key, data)) || cacheGet(token.privateCache, key, data);
}

void rememberFileInfo(TOKEN_CONTEXT& token, const SCARD_PATH& path, const FILE_INFO& info) {
  cacheSet(infoCache(token, path), infoKey(path), encodeFileInfo(info));
}

void rememberFile(TOKEN_CONTEXT& token, const SCARD_PATH& path, const FILE_INFO& info, ByteView data) {
  rememberFileInfo(token, path, info);
  const CacheKey key = dataKey(path);
  cacheClearBoth(token, key);
  if (data.empty() || isNeverRead(token.osr, info)) return;
  const bool shared = isPublic(token.osr, info) && !isOwnFile(path);
  cacheSet(shared ? token.publicCache : token.privateCache, key, data);
}

void rememberMissingFile(TOKEN_CONTEXT& token, const SCARD_PATH& path) { rememberFile(token, path, {}, {}); }

void forgetFile(TOKEN_CONTEXT& token, const SCARD_PATH& path) {
  cacheClearBoth(token, infoKey(path));
  cacheClearBoth(token, dataKey(path));
}

}  // namespace vornik
