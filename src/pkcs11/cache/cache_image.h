// The image of a cache: records of {name length, data length, terminated name, data}, with no gaps and no header.
#pragma once

#include <optional>

#include "tool/base/buffer.h"
#include "tool/base/byte_reader.h"

namespace vornik {

// Far above what any card holds. It bounds what a planted file can make us allocate.
inline constexpr size_t kMaxCacheImageSize = 4 << 20;

// Views into an image.
struct CACHE_RECORD {
  std::string_view name;  // followed by its terminator
  ByteView data;
  size_t offset = 0;
  size_t size = 0;

  size_t end() const { return offset + size; }
};

// Nothing at the end of the image, and for a record that is malformed.
std::optional<CACHE_RECORD> cacheRecordAt(ByteView image, size_t offset);

// Whether the image is whole records and nothing else.
bool cacheImageIsValid(ByteView image);

// The first record of that name, in whatever case.
std::optional<CACHE_RECORD> cacheImageFind(ByteView image, std::string_view name);

// Compares as strcmp does. Records stand in descending order.
using CacheNameOrder = int (*)(const char* a, const char* b);

// Adds a record whose name the image does not hold. kErrNoMemory leaves the image as it was.
Status cacheImageInsert(Buffer& image, const char* name, ByteView data, CacheNameOrder order);
// Removes every record of that name from a valid image. Whether there was one.
bool cacheImageRemove(Buffer& image, std::string_view name);

}  // namespace vornik
