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

Bytes encodeFileDirectory(const std::vector<DirectoryEntry>& entries) {
  Bytes contents = bigEndian(entries.size(), 1);
  for (const DirectoryEntry& entry : entries) {
    append(contents, join({bigEndian(entry.id, 2), bigEndian(entry.size, 2), encodeNames(entry.directory, entry.name),
                           Bytes{entry.accessCondition}}));
  }
  return paddedTo(contents, 1 + kFileDirectoryCapacity * kRecordSize);
}

std::optional<FileId> findInFileDirectory(ByteView contents, std::string_view directory, std::string_view name) {
  const Bytes names = encodeNames(directory, name);
  Cursor cursor(contents);
  for (int left = cursor.byte(); left > 0 && cursor.remaining() >= kRecordSize; --left) {
    const ByteView record = cursor.take(kRecordSize);
    if (equal(record.subspan(kNamesOffset, names.size()), names)) {
      return static_cast<FileId>(fromBigEndian(record.first(2)));
    }
  }
  return std::nullopt;
}

}  // namespace sim::md
