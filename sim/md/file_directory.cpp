#include "sim/md/file_directory.h"

#include "sim/common/bytes.h"

namespace sim::md {
namespace {

constexpr size_t kNamesOffset = 4;
constexpr size_t kRecordSize = kNamesOffset + 2 * kNameSize + 1;

Bytes encodeNames(std::string_view directory, std::string_view name) {
  return join({paddedTo(bytesOf(name), kNameSize), paddedTo(bytesOf(directory), kNameSize)});
}

}  // namespace

std::string_view decodeName(ByteView field) {
  const ByteView name = withoutTrailing(field, 0);
  return {reinterpret_cast<const char*>(name.data()), name.size()};
}

Bytes encodeFileDirectory(const std::vector<DirectoryEntry>& entries) {
  Bytes contents = bigEndian(entries.size(), 1);
  for (const DirectoryEntry& entry : entries) {
    append(contents, join({bigEndian(entry.id, 2), bigEndian(entry.size, 2), encodeNames(entry.directory, entry.name),
                           Bytes{entry.accessCondition}}));
  }
  return paddedTo(contents, 1 + kFileDirectoryCapacity * kRecordSize);
}

std::vector<DirectoryEntry> decodeFileDirectory(ByteView contents) {
  std::vector<DirectoryEntry> entries;
  Cursor cursor(contents);
  for (int left = cursor.byte(); left > 0 && cursor.remaining() >= kRecordSize; --left) {
    entries.push_back({.id = static_cast<FileId>(fromBigEndian(cursor.take(2))),
                       .size = fromBigEndian(cursor.take(2)),
                       .name = decodeName(cursor.take(kNameSize)),
                       .directory = decodeName(cursor.take(kNameSize)),
                       .accessCondition = cursor.byte()});
  }
  return entries;
}

std::optional<FileId> findInFileDirectory(ByteView contents, std::string_view directory, std::string_view name) {
  for (const DirectoryEntry& entry : decodeFileDirectory(contents)) {
    if (entry.directory == directory && entry.name == name) return entry.id;
  }
  return std::nullopt;
}

}  // namespace sim::md
