#include "ostrel/files/marker.h"

#include "ostrel/engine/lifecycle.h"
#include "ostrel/files/file_cache.h"
#include "ostrel/files/md_files.h"
#include "ostrel/net/net_files.h"
#include "pkcs11/token/token_service.h"

namespace vornik {
namespace {

Status readMarker(TOKEN_CONTEXT& token, ReadMode mode, CardMarker& marker) {
  CardMarker read{};
  size_t length = 0;
  TRY(osr_readUncached(token, mode, kPathCardCf, read, length));
  marker = read;
  return kOk;
}

Status createMarkerFile(TOKEN_CONTEXT& token) {
  FILE_INFO file;
  TRY(osr_describeNewFile(token, fileIdOf(kPathCardCf), kShortMarkerSize, kEveryoneReadUserWrite, file));
  return osr_createInRoot(token, file);
}

// What the caches held belongs to a card state that is gone.
void restartCaches(TOKEN_CONTEXT& token, const CardMarker& marker) {
  vkCacheInit(token.publicCache, true, token.serial);
  vkCacheInit(token.privateCache, false, token.serial);
  token.marker = marker;
  ignoreStatus(vkCacheBeginTransaction(token.publicCache, token.marker));
  ignoreStatus(vkCacheBeginTransaction(token.privateCache, token.marker));
  ignoreStatus(setCachedMarker(token, &token.marker));
}

}  // namespace

Status osr_getMarker(TOKEN_CONTEXT& token, CardMarker& marker) {
  return TraceScope(kFilesModule).run([&] {
    const Status rv = readMarker(token, ReadMode::kTolerant, marker);
    if (rv == kErrNotFound) return createMarkerFile(token);
    if (rv != kErrAccessDenied) return rv;

    // The card wants secure messaging even for this.
    TRY(osr_postInitEx(token, true));
    return readMarker(token, ReadMode::kNormal, marker);
  });
}

Status osr_setMarker(TOKEN_CONTEXT& token, const CardMarker& marker) {
  const TraceScope trace(kFilesModule);
  trace.buf("marker", marker);
  return trace.run([&] {
    const ByteView bytes = marker;
    // It is read from the card each time.
    if (token.osr.isNet) {
      return osrnet_writeFile(token, kRootDir, kCardCfName, bytes.first(kShortMarkerSize), Caching::kOff);
    }
    forgetFile(token, kPathCardCf);
    FILE_INFO info;
    TRY(osr_SELECT_FILE_BY_PATH(token, kPathCardCf, &info));
    return osr_WRITE_BIN(token, 0, atMost(bytes, info.size));
  });
}

Status osr_confirmCachedCopies(TOKEN_CONTEXT& token) {
  if (token.osr.isNet || !token.markerUnconfirmed) return kOk;
  return TraceScope(kFilesModule).run([&] {
    CardMarker current = token.marker;
    TRY(osr_getMarker(token, current));
    token.markerUnconfirmed = false;
    if (current == token.marker) return kOk;
    kTrace.buf("marker", current).message("Card changed behind the cached copies");
    restartCaches(token, current);
    return kOk;
  });
}

}  // namespace vornik
