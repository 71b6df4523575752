#include "ostrel/files/md_files.h"

#include "ostrel/engine/card_memory.h"
#include "ostrel/files/file_cache.h"
#include "ostrel/files/marker.h"
#include "tool/base/byte_reader.h"

namespace vornik {
namespace {

// What an applet with the memory defect must have to spare when a file grows.
constexpr size_t kGrowthReserve = 1024;

Status knownMissing() { return refuse(kErrNotFound, "Obtained from cache status of file missing"); }

Status selectAndRemember(TOKEN_CONTEXT& token, const SCARD_PATH& path, FILE_INFO& info) {
  const Status rv = osr_SELECT_FILE_BY_PATH(token, path, &info);
  if (rv == kOk) rememberFileInfo(token, path, info);
  if (rv == kErrNotFound) rememberMissingFile(token, path);
  return rv;
}

Status readContents(TOKEN_CONTEXT& token, ReadMode mode, const SCARD_PATH& path, FILE_INFO& info, Buffer& data) {
  if (const auto cached = cachedFileInfo(token, path)) {
    if (cached->isMissing()) return knownMissing();
    info = *cached;
    if (info.size == 0) return kOk;
  }
  TRY(selectAndRemember(token, path, info));
  if (data.allocate(info.size) != kOk) return CKR_HOST_MEMORY;
  TRY(osr_READ_BIN(token, mode, data));
  rememberFile(token, path, info, data);
  return kOk;
}

struct Change {
  size_t offset;
  ByteView bytes;
};

// From the first byte that differs from the cached contents to the last. Everything, when those are not known.
Change findChange(TOKEN_CONTEXT& token, const SCARD_PATH& path, ByteView data) {
  Buffer cached;
  if (!cachedFileData(token, path, cached)) return {0, data};
  if (cached.size() != data.size()) {
    kTrace.dec("cachedSize", cached.size()).dec("fInfo.size", data.size()).message("Cached data size invalid");
    return {0, data};
  }
  const ByteView old = cached;
  const auto first = static_cast<size_t>(std::mismatch(data.begin(), data.end(), old.begin()).first - data.begin());
  const ByteView rest = data.subspan(first);
  const auto last = std::mismatch(rest.rbegin(), rest.rend(), old.rbegin()).first;
  return {first, rest.first(static_cast<size_t>(rest.rend() - last))};
}

Status writeChange(TOKEN_CONTEXT& token, const SCARD_PATH& path, const FILE_INFO& selected, ByteView data,
                   const Change& change) {
  forgetFile(token, path);
  TRY(osr_WRITE_BIN(token, change.offset, change.bytes));
  rememberFile(token, path, selected, data);
  return kOk;
}

Status resizeAndWrite(TOKEN_CONTEXT& token, const SCARD_PATH& path, size_t oldSize, ByteView data) {
  kTrace.dec("fInfo.size", oldSize).dec("dataSize", data.size()).message("File need resize");
  if (data.size() > oldSize) TRY(osr_checkFreeMemory(token, data.size() - oldSize + kGrowthReserve));
  TRY(osr_RESIZE_EF(token, path, data.size()));

  FILE_INFO info;
  TRY(osr_SELECT_FILE_BY_PATH(token, path, &info));
  if (info.size != data.size()) return kErrUnexpected;
  return writeChange(token, path, info, data, {0, data});
}

}  // namespace

Status osr_GET_INFO(TOKEN_CONTEXT& token, const SCARD_PATH& path, FILE_INFO& info) {
  const auto cached = cachedFileInfo(token, path);
  if (!cached) return selectAndRemember(token, path, info);
  if (cached->isMissing()) return knownMissing();
  info = *cached;
  return kOk;
}

Status osr_READ_EX(TOKEN_CONTEXT& token, ReadMode mode, const SCARD_PATH& path, Buffer& data, FILE_INFO* info) {
  const TraceScope trace(kFilesModule);
  trace.hex("path", fileIdOf(path));
  return trace.run([&] {
    Buffer contents;
    FILE_INFO found;
    if (!cachedFileData(token, path, contents)) {
      TRY(readContents(token, mode, path, found, contents));
    } else if (info) {
      TRY(osr_GET_INFO(token, path, found));
    }
    data = std::move(contents);
    if (info) *info = found;
    return kOk;
  });
}

Status osr_readRecord(TOKEN_CONTEXT& token, const SCARD_PATH& path, MutableBytes out) {
  Buffer contents;
  TRY(osr_READ(token, path, contents));
  return ByteReader(contents, kErrEndOfData).copyTo(out);
}

Status osr_readUncached(TOKEN_CONTEXT& token, ReadMode mode, const SCARD_PATH& path, MutableBytes out, size_t& length) {
  FILE_INFO info;
  TRY(osr_SELECT_FILE_BY_PATH(token, path, &info));
  const MutableBytes present = atMost(out, info.size);
  TRY(osr_READ_BIN(token, mode, present));
  length = present.size();
  return kOk;
}

Status osrmd_WRITE(TOKEN_CONTEXT& token, const SCARD_PATH& path, ByteView data) {
  const TraceScope trace(kFilesModule);
  trace.hex("path", fileIdOf(path)).dec("dataSize", data.size());
  return trace.run([&] {
    TRY(osr_confirmCachedCopies(token));
    FILE_INFO info;
    TRY(osr_GET_INFO(token, path, info));
    if (info.size == data.size()) {
      const Change change = findChange(token, path, data);
      if (change.bytes.empty()) return kOk;
      TRY(selectAndRemember(token, path, info));
      if (info.size == data.size()) return writeChange(token, path, info, data, change);
      forgetFile(token, path);  // somebody has resized it and left the marker as it was
    }
    return resizeAndWrite(token, path, info.size, data);
  });
}

Status osr_writeRecord(TOKEN_CONTEXT& token, const SCARD_PATH& path, ByteView record) {
  TRY(osr_confirmCachedCopies(token));
  Buffer contents;
  TRY(osr_READ(token, path, contents));
  if (copyBytes(record, contents) != kOk) return osrmd_WRITE(token, path, record);
  return osrmd_WRITE(token, path, contents);
}

}  // namespace vornik
