/*
 * Writes each record of a cache image to the trace, in a layout chosen by the record's name and
 * size. cacheDump first asks rememberIfNew whether the image's MAC is among those listed lately,
 * then walks the records from offset 0 and hands them to dumpRecord.
 */
#include "pkcs11/cache/cache_dump.h"

#include "pkcs11/cache/cache_image.h"
#include "tool/base/module.h"
#include "tool/base/table.h"
#include "tool/base/text.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr size_t kAccessConditionsSize = 10;

// printFileInfo lists 2 + 2 + 1 + 10 + 4 = 19 of these bytes, skips one and leaves the last 12
// out.
constexpr size_t kFileInfoSize = 32;
constexpr size_t kRsaInfoSize = 272;
constexpr size_t kRsaInfoGapSize = 5;  // between the flags and the exponent
constexpr size_t kObjectInfoSize = 14;

// A ring, under the module lock.
constinit std::array<CacheMac, 50> dumped{};
constinit size_t dumpCount = 0;

bool rememberIfNew(const CacheMac& mac) {
  // Held over both the search and the store, so that two threads cannot both find the same image
  // new.
  const ModuleLockGuard lock;
  if (contains(dumped, mac)) return false;
  // The count runs on past the end: the 51st image finds it at 50, and 50 % 50 = 0 replaces the
  // oldest entry.
  dumped[dumpCount++ % dumped.size()] = mac;
  return true;
}

void printFileInfo(ByteView value) {
  ByteReader in(value);
  kTrace.hex("info->id", in.u16le()).dec("info->size", in.u16le()).hex("info->type", in.u8());
  in.skip(1);
  kTrace.buf("info->ac", in.bytes(kAccessConditionsSize));
  for (const char* name : {"info->retry", "info->retryMax", "info->unlock", "info->unlockMax"})
    kTrace.dec(name, in.u8());
}

void printRsaInfo(ByteView value) {
  ByteReader in(value);
  const uint32_t bits = in.u32le();
  kTrace.dec("info->bits", bits);
  for (const char* name : {"info->pkcs1", "info->noRaw", "info->noDecrypt"}) kTrace.dec(name, in.u8());
  in.skip(kRsaInfoGapSize);
  kTrace.dec("info->E", in.u32le());
  // 272 - 16 = 256 bytes are left for the modulus. A key of 1024 bits has 1024 / 8 = 128 of them
  // listed.
  kTrace.buf("info->N", atMost(in.rest(), bits / 8));
}

void printObjectInfo(ByteView value) {
  ByteReader in(value);
  for (const char* name : {"info->id", "info->type", "info->retry", "info->retryMax"}) kTrace.hex(name, in.u8());
  kTrace.buf("info->ac", in.bytes(kAccessConditionsSize));
}

// The two lengths are added so that prefix and suffix cannot share characters: "fs_dir" has 6,
// fewer than the 7 of "fs_" and "_dir", and does not match.
bool isNamed(std::string_view name, std::string_view prefix, std::string_view suffix) {
  return name.size() >= prefix.size() + suffix.size() && equalIgnoringCase(name.substr(0, prefix.size()), prefix) &&
         equalIgnoringCase(name.substr(name.size() - suffix.size()), suffix);
}

void dumpRecord(const CACHE_RECORD& record) {
  // Usable as a C string because cacheRecordAt accepts only names with a terminator behind them.
  const char* const key = record.name.data();
  const ByteView value = record.data;
  if (isNamed(record.name, "fs_", "_dir")) {
    traceParam(kTraceCurrent, key, kTraceUtf16, value.data(), value.size() / 2);
    kTrace.message("dir");
  } else if (isNamed(record.name, "fs_", "_info") && value.size() == kFileInfoSize) {
    kTrace.record(key, value, printFileInfo).message("file");
  } else if (isNamed(record.name, "obj_", "_rsa_info") && value.size() == kRsaInfoSize) {
    kTrace.record(key, value, printRsaInfo).message("rsa");
  } else if (isNamed(record.name, "obj_", "_info") && value.size() == kObjectInfoSize) {
    kTrace.record(key, value, printObjectInfo).message("object");
  } else {
    kTrace.buf(key, value).message("cached");
  }
}

}  // namespace

void cacheDump(ByteView image, const CacheMac& mac) {
  // The trace is asked first, so an image met while it is off is not remembered and can still be
  // listed later.
  if (!traceIsOn() || !rememberIfNew(mac)) return;
  for (auto record = cacheRecordAt(image, 0); record; record = cacheRecordAt(image, record->end())) dumpRecord(*record);
}

}  // namespace vornik
