#include "ostrel/files/directory_format.h"

#include <bitset>

#include "tool/base/byte_reader.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

// The ids below these belong to the files with fixed names.
constexpr uint16_t kFirstFreeId = 0x0205;
constexpr uint16_t kLastFreeId = 0x02FE;

FileName readName(ByteReader& in) {
  const std::string_view padded = asText(in.bytes(kMaxFileName));
  return FileName(padded.substr(0, padded.find('\0')));
}

void writeName(const FileName& name, ByteWriter& out) {
  out.bytes(asBytes(name.view())).fill(0, kMaxFileName - name.size());
}

bool isNamed(const FileName& name, std::string_view wanted) { return name.view() == wanted.substr(0, kMaxFileName); }

bool isSameFile(const FILE_REC& a, const FILE_REC& b) {
  return a.fileID == b.fileID && isNamed(a.fileName, b.fileName.view()) && isNamed(a.dirName, b.dirName.view());
}

}  // namespace

Status parseFileDir(ByteView file, FILE_DIR& files) {
  ByteReader in(file);
  const size_t count = in.u8();
  in.require(file.size() <= kFileDirSize && count * kFileRecSize <= in.remaining());
  TRY(in.status());

  files.clear();
  for (size_t i = 0; i < count; ++i) {
    const FILE_REC record{in.u16be(), in.u16be(), readName(in), readName(in), in.u8()};
    // A card that was pulled while the records moved down lists one of them twice.
    if (files.empty() || !isSameFile(files.back(), record)) TRY(files.append(record));
  }
  return kOk;
}

Status parseDirDir(ByteView file, DIR_DIR& dirs) {
  ByteReader in(file);
  const size_t count = in.u8();
  in.require(file.size() <= kDirDirSize && count * kDirRecSize <= in.remaining());
  TRY(in.status());

  dirs.clear();
  for (size_t i = 0; i < count; ++i) TRY(dirs.append({readName(in), static_cast<DirType>(in.u8())}));
  return kOk;
}

void encodeFileDir(const FILE_DIR& files, ByteWriter& out) {
  out.u8(static_cast<uint8_t>(files.size()));
  for (const FILE_REC& record : files) {
    out.u16be(record.fileID).u16be(record.size);
    writeName(record.fileName, out);
    writeName(record.dirName, out);
    out.u8(record.access);
  }
}

void encodeDirDir(const DIR_DIR& dirs, ByteWriter& out) {
  out.u8(static_cast<uint8_t>(dirs.size()));
  for (const DIR_REC& record : dirs) {
    writeName(record.dirName, out);
    out.u8(record.type);
  }
}

const DIR_REC* osr_findDF(const DIR_DIR& dirs, std::string_view dir) {
  const DIR_REC* const found = std::ranges::find_if(dirs, [&](const DIR_REC& it) { return isNamed(it.dirName, dir); });
  return found != dirs.end() ? found : nullptr;
}

const FILE_REC* osr_findEF(const FILE_DIR& files, std::string_view dir, std::string_view file) {
  const FILE_REC* const found = std::ranges::find_if(
      files, [&](const FILE_REC& it) { return isNamed(it.dirName, dir) && isNamed(it.fileName, file); });
  if (found == files.end()) return nullptr;
  kTrace.hex("fileDirEF->fileRecs[i].fileID", found->fileID).message("Found file");
  return found;
}

Status osr_findFreeEFID(const FILE_DIR& files, uint16_t& id) {
  std::bitset<UINT8_MAX + 1> usedLowBytes;
  for (const FILE_REC& record : files) usedLowBytes[static_cast<uint8_t>(record.fileID)] = true;

  for (uint16_t candidate = kFirstFreeId; candidate <= kLastFreeId; ++candidate) {
    if (usedLowBytes[static_cast<uint8_t>(candidate)]) continue;
    id = candidate;
    kTrace.hex("*id", id);
    return kOk;
  }
  return kErrNotFound;
}

}  // namespace vornik
