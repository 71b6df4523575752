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
  std::string_view directory;
  std::string_view name;
  uint8_t accessCondition;  // as the minidriver interface numbers them
};

Bytes encodeFileDirectory(const std::vector<DirectoryEntry>& entries);
std::optional<FileId> findInFileDirectory(ByteView contents, std::string_view directory, std::string_view name);

}  // namespace sim::md
