#include "ostrel/files/marker.h"

#include "ostrel/engine/lifecycle.h"
#include "ostrel/files/file_cache.h"
#include "ostrel/files/md_files.h"
#include "ostrel/net/net_files.h"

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

}  // namespace vornik
