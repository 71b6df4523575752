// The two lists that give names to a card's files and directories, and their layout on an MD card and in the cache.
#pragma once

#include <array>

#include "pkcs11/token/cardmd_engine.h"
#include "tool/base/byte_writer.h"

namespace vornik {

struct FILE_REC {
  uint16_t fileID = 0;
  uint16_t size = 0;
  FileName fileName;
  FileName dirName;    // empty for the root
  uint8_t access = 0;  // a FileAccess, as far as the card can be believed
};

enum DirType : uint8_t {
  kDirTypeUnknown = 0,  // a .NET card does not tell
  kDirTypeUser = 1,
  kDirTypeAdmin = 2,  // only the administrator creates files in it, or deletes it
};

struct DIR_REC {
  FileName dirName;
  DirType type = kDirTypeUnknown;
};

// Up to N records; iterating gives those in use.
template <class Record, size_t N>
class RecordList {
 public:
  static constexpr size_t kCapacity = N;

  // kErrCardFull when there is no room.
  Status append(const Record& record) {
    if (count_ == N) return kErrCardFull;
    records_[count_++] = record;
    return kOk;
  }
  // Keeps the order of the others.
  void erase(const Record* record) {
    Record* const position = &at(record);
    std::move(position + 1, end(), position);
    --count_;
  }
  void clear() { count_ = 0; }
  // For changing a record that a search has found.
  Record& at(const Record* record) { return records_[static_cast<size_t>(record - begin())]; }

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const Record& back() const { return records_[count_ - 1]; }
  Record* begin() { return records_.data(); }
  Record* end() { return begin() + count_; }
  const Record* begin() const { return records_.data(); }
  const Record* end() const { return begin() + count_; }

 private:
  std::array<Record, N> records_{};
  size_t count_ = 0;
};

struct FILE_DIR : RecordList<FILE_REC, 255> {};
struct DIR_DIR : RecordList<DIR_REC, 16> {};

// Each is stored as a count byte and its records.
inline constexpr size_t kFileRecSize = 21;
inline constexpr size_t kDirRecSize = 9;
inline constexpr size_t kFileDirSize = 1 + FILE_DIR::kCapacity * kFileRecSize;
inline constexpr size_t kDirDirSize = 1 + DIR_DIR::kCapacity * kDirRecSize;

// kErrInvalidData for a file that is larger than the above, or too short for its count.
Status parseFileDir(ByteView file, FILE_DIR& files);
Status parseDirDir(ByteView file, DIR_DIR& dirs);

// The count and the records in use.
void encodeFileDir(const FILE_DIR& files, ByteWriter& out);
void encodeDirDir(const DIR_DIR& dirs, ByteWriter& out);

// Null when it is not listed. Names count up to their eighth character.
const DIR_REC* osr_findDF(const DIR_DIR& dirs, std::string_view dir);
const FILE_REC* osr_findEF(const FILE_DIR& files, std::string_view dir, std::string_view file);

// kErrNotFound when every id is taken.
Status osr_findFreeEFID(const FILE_DIR& files, uint16_t& id);

}  // namespace vornik
