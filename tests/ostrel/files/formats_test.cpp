// The parsers of file control parameters and of the two directory files.
#include <gtest/gtest.h>

#include "ostrel/files/directory_format.h"
#include "ostrel/files/file_info.h"
#include "sim/common/bytes.h"

namespace vornik {
namespace {

using sim::Bytes;
using sim::fromHex;

// Numbers arrive big-endian and are stored little-endian: size 01F4 becomes F401 and id 0205
// becomes 0502. Each of the two condition strings is filled up with zeros to eight bytes. Whether
// the file counts as public depends on the second argument.
TEST(FileInfo, IsParsedAndStoredInItsFixedLayout) {
  FILE_INFO info;
  ASSERT_EQ(parse_SELECT(fromHex("62 17 8102 01F4 8201 01 8302 0205 8C04 4318184A 9C04 43181858"), info), kOk);
  EXPECT_EQ(sim::bytesOf(encodeFileInfo(info)), fromHex("01 0502 F401 05 4318184A00000000 4318185800000000 000000"));
  EXPECT_TRUE(osr_isPublicFile(info, false));
  EXPECT_FALSE(osr_isPublicFile(info, true));
}

TEST(FileInfo, MalformedParametersAreRefused) {
  // The first two lack an 83 element, the next two claim more bytes than follow, the fifth has a
  // one-byte id, and the last brings nine condition bytes where the stored layout holds eight.
  for (const char* answer : {"62 03 8201 01", "62 04 8402 0205", "62 08 8302 0205", "62 04 8303 0205",
                             "62 06 8301 02 8201 01", "62 0B 8C09 FF0102030405060708"}) {
    FILE_INFO info;
    EXPECT_EQ(parse_SELECT(fromHex(answer), info), CKR_DATA_INVALID) << answer;
  }
}

// The first byte is a bit mask, followed by one condition per set bit, highest bit first. With
// mask 41, deleting takes 12 and reading 18; mask 03 has no bit for deleting, so the answer is
// never.
TEST(FileInfo, ACommandWithoutAConditionIsNeverAllowed) {
  EXPECT_EQ(osr_getSecCondition({0x03, 0x12, 0x00}, kAmDeleteFile), kConditionNever);
  EXPECT_EQ(osr_getSecCondition({0x03, 0x12, 0x00}, kAmUpdateBinary), 0x12);
  EXPECT_EQ(osr_getSecCondition({0x41, 0x12, 0x18}, kAmReadBinary), 0x18);
}

// Builds a 21-byte record: id, two further bytes, the name padded to eight, an empty directory
// name of eight and a closing byte.
Bytes fileRecord(const char* id, std::string_view name) {
  return sim::join({fromHex(id), fromHex("0010"), sim::paddedTo(sim::bytesOf(name), 8), Bytes(8), fromHex("01")});
}

TEST(FileDir, NamesMatchWholeAndIdsByTheirLowByte) {
  FILE_DIR files;
  ASSERT_EQ(parseFileDir(sim::join({fromHex("02"), fileRecord("0205", "abc"), fileRecord("0306", "12345678")}), files),
            kOk);
  EXPECT_EQ(osr_findEF(files, "", "ab"), nullptr);
  EXPECT_EQ(osr_findEF(files, "dir", "abc"), nullptr);
  // An eight-character name fills its field without a terminator and must still match.
  EXPECT_EQ(osr_findEF(files, "", "12345678"), &files.back());
  uint16_t id = 0;
  ASSERT_EQ(osr_findFreeEFID(files, id), kOk);
  // 0205 is taken and 0206 would share its low byte with 0306, so 0207 is the first free id.
  EXPECT_EQ(id, 0x0207);
}

TEST(FileDir, ACountOrASizeThatCannotBeIsRefused) {
  FILE_DIR files;
  // In turn: no count at all, a count of two before a single record, and a file one byte over the
  // maximum.
  for (const Bytes& file : {Bytes(), sim::join({fromHex("02"), fileRecord("0205", "a")}), Bytes(kFileDirSize + 1)}) {
    EXPECT_EQ(parseFileDir(file, files), kErrInvalidData);
  }
  DIR_DIR dirs;
  // The middle file has the permitted size, so it is its content of 17s that is refused.
  for (const Bytes& file : {Bytes(), Bytes(kDirDirSize, 17), Bytes(kDirDirSize + 1)}) {
    EXPECT_EQ(parseDirDir(file, dirs), kErrInvalidData);
  }
}

}  // namespace
}  // namespace vornik
