// The file that gives the elementary files their names. To the card it is a file like any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/md/files.h"

namespace sim::md {

inline constexpr size_t kNameSize = 8;
inline constexpr size_t kFileDirectoryCapacity = 60;

struct DirectoryEntry {
  FileId id;
  size_t size;
  std::string_view name;
  std::string_view directory;
  uint8_t accessCondition;  // as the minidriver interface numbers them
};

Bytes encodeFileDirectory(const std::vector<DirectoryEntry>& entries);
// Names are views into the bytes that were decoded.
std::string_view decodeName(ByteView field);
std::vector<DirectoryEntry> decodeFileDirectory(ByteView contents);

std::optional<FileId> findInFileDirectory(ByteView contents, std::string_view directory, std::string_view name);

}  // namespace sim::md
