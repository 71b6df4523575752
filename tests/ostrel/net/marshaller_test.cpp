/*
 * Checks the byte format of .NET card calls in both directions, without any card. Requests are
 * built by osrnet_marshal from typed arguments and compared after their header; answers are
 * written out by hand and given to osrnet_unmarshal together with the expected type. The answer
 * cases pin down how values, exceptions and damaged data are told apart. Text is covered both
 * ways, since characters above 7F use an unusual encoding that writer and reader must share.
 */
#include "ostrel/net/marshaller.h"

#include <gtest/gtest.h>

#include "ostrel/net/methods.h"
#include "sim/common/bytes.h"

namespace vornik {
namespace {

using sim::Bytes;
using sim::fromHex;

// Byte arrays get a four-byte length and text a two-byte one. An empty view is written as length
// zero but a null view as FFFFFFFF, so the two must not be mixed up. The character E9 is widened
// with its sign to FFE9, which takes three bytes in UTF-8: EFBFA9.
TEST(Marshaller, WritesEachArgumentByItsType) {
  Buffer request;
  const Bytes data = fromHex("AA BB");
  ASSERT_EQ(osrnet_marshal(mscm::kWriteFile,
                           {true, uint8_t{2}, uint16_t{0x0304}, -1, std::string_view("\xE9"), ByteView(data),
                            ByteView(data).first(0), ByteView()},
                           request),
            kOk);
  EXPECT_EQ(sim::bytesOf(request.view().subspan(kNetHeaderSize)),
            fromHex("01 02 0304 FFFFFFFF 0003EFBFA9 00000002AABB 00000000 FFFFFFFF"));
}

TEST(Marshaller, RefusesWhatIsTooLongForTheMethod) {
  Buffer request;
  // Each E9 becomes three bytes, so 341 characters make 1023 bytes and fit, while 342 make 1026
  // and do not.
  EXPECT_EQ(osrnet_marshal(mscm::kWriteFile, {std::string_view(std::string(341, '\xE9'))}, request), kOk);
  EXPECT_EQ(osrnet_marshal(mscm::kWriteFile, {std::string_view(std::string(342, '\xE9'))}, request), kErrFailed);
  EXPECT_EQ(osrnet_marshal(mscm::kAuthenticateEx, {ByteView(Bytes(400))}, request), kErrInvalidArgument);
}

TEST(Marshaller, TellsValuesFromExceptionsAndFromNonsense) {
  const struct {
    const char* answer;
    NetType type;
    Status status;
    // The defaults let rows omit the number and the exception mark.
    int64_t number = 0;
    bool thrown = false;
  } kCases[] = {
      {"01 2A", NetType::kByte, kOk, 0x2A},
      {"00 D2 5D 1C 45 A2 2A", NetType::kByte, kOk, 0x2A},
      {"01 FF FF FF FE", NetType::kInt, kOk, -2},
      {"01 07", NetType::kBool, kOk, 1},
      {"", NetType::kVoid, kOk},
      {"FF 00 D5 E6 DB 07 EB", NetType::kByte, kErrNotFound, 0, true},
      {"00 D2 5D 1C 46 97 0002 6E6F", NetType::kVoid, kErrAccessDenied, 0, true},
      {"FF 00 D2 5D 1C 46 97 FFFF", NetType::kVoid, kErrAccessDenied, 0, true},
      {"FF 00 D2 5D 1C 46 97 0002 F0F0", NetType::kVoid, kErrNoAnswerData},
      {"00 D2 5D 1C 61 C0", NetType::kByte, kErrUnexpected},
      {"FF 00 00 00 01 00 01", NetType::kVoid, kErrUnexpected},
      {"FF 00 D5 E6 DB 07", NetType::kByte, kErrMarshalling},
      {"", NetType::kByte, kErrMarshalling},
      {"02 2A", NetType::kByte, kErrMarshalling},
      {"01", NetType::kVoid, kErrMarshalling},
      {"01 00000003 AABB", NetType::kBytes, kErrMarshalling},
      {"01 40000001 00000001", NetType::kInts, kErrMarshalling},
      {"01 0002 41 C3", NetType::kString, kErrMarshalling},
      {"01 0001 80", NetType::kString, kErrMarshalling},
  };
  // After 01 the value follows directly; after 00 comes a five-byte type id first, so both 2A rows
  // give the same number. A known exception sets thrown, with or without a leading FF, but one
  // that is unknown or damaged does not. The count 40000001 times four bytes would wrap to 4 in 32
  // bits, just what follows, and must still be refused.
  for (const auto& [answer, type, status, number, thrown] : kCases) {
    NetResult result;
    EXPECT_EQ(osrnet_unmarshal(fromHex(answer), type, result), status) << answer;
    EXPECT_EQ(result.number, number) << answer;
    EXPECT_EQ(result.thrown, thrown) << answer;
  }
}

// The reverse of the widening on writing: C3A9 is U+00E9 and EFBE80 is U+FF80, of which E9 and 80
// remain. The length FFFF marks a null string, which is read as an empty one.
TEST(Marshaller, KeepsTheLowByteOfEachCharacter) {
  NetResult result;
  ASSERT_EQ(osrnet_unmarshal(fromHex("01 00000002 0006 41 C3A9 EFBE80 FFFF"), NetType::kStrings, result), kOk);
  ASSERT_EQ(result.strings.size(), 2u);
  EXPECT_EQ(asText(result.strings[0]), "A\xE9\x80");
  EXPECT_TRUE(result.strings[1].empty());
}

}  // namespace
}  // namespace vornik
