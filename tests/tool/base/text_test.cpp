#include "tool/base/text.h"

#include <gmock/gmock.h>

#include <string>

#include "sim/common/bytes.h"
#include "tool/base/big_endian.h"
#include "tool/base/clock.h"
#include "tool/base/hex.h"

namespace vornik {
namespace {

using sim::fromHex;
using testing::ElementsAre;

TEST(Text, IsCutComparedAndCopied) {
  std::string_view rest = ",,a,,b,";
  EXPECT_EQ(toolTokenize(rest), "a");
  EXPECT_EQ(toolTokenize(rest), "b");
  EXPECT_EQ(toolTokenize(rest), "");

  EXPECT_EQ(toolMemICmp("LSASS", "lsass"), 0);
  EXPECT_LT(toolMemICmp("a", "B"), 0);
  EXPECT_LT(toolMemICmp("cmck", "cmck_simuse"), 0);
  EXPECT_GT(toolMemICmp("\xE9", "z"), 0);

  EXPECT_STREQ(toolStrNDup("abcdef", 4).get(), "abc");
  EXPECT_EQ(toolStrDup(""), nullptr);
}

TEST(Text, Utf8IsDecodedUpToTheFirstFault) {
  const struct {
    const char* bytes;
    size_t length;
    uint32_t codePoint;
  } cases[] = {{"41 FF", 1, 'A'},
               {"C3 A9", 2, 0xE9},
               {"E2 82 AC", 3, 0x20AC},
               {"F8 88 80 80 80", 5, 0x200000},
               {"C3 41", 0, 0},
               {"E2 82", 0, 0},
               {"80", 0, 0},
               {"FE 80 80 80 80 80 80", 0, 0},
               {"", 0, 0}};
  for (const auto& [bytes, length, codePoint] : cases) {
    uint32_t decoded = 0;
    EXPECT_EQ(utf8DecodeChar(fromHex(bytes), &decoded), length) << bytes;
    EXPECT_EQ(decoded, codePoint) << bytes;
  }
  EXPECT_EQ(utf8CountChars(fromHex("61 C3 A9 62 80 63")), 3U);
  EXPECT_EQ(utf8CharAt(fromHex("61 C3 A9 62"), 2), 0x62U);
  EXPECT_EQ(utf8CharAt(fromHex("61 00 62"), 2), 0U);
}

TEST(Text, ConversionsMeasureAndNeverOverrun) {
  EXPECT_EQ(convertText(TextConversion::kUtf8ToUtf16, {}, asBytes(withTerminator("abc"))), 8U);
  ByteArray<1> tooSmall{};
  EXPECT_EQ(convertText(TextConversion::kUtf8ToUtf16, tooSmall, asBytes("a")), 0U);
  EXPECT_STREQ(toolUtf8ToWideDup("caf\xC3\xA9").data(), L"caf\u00E9");

  const std::string accents(200, '\xE9');
  std::array<char, 400> utf8{};
  EXPECT_EQ(toolAnsiToUtf8({}, accents), 400U);
  EXPECT_LE(toolAnsiToUtf8(utf8, accents), 255U);
  EXPECT_EQ(utf8[255], '\0');
}

TEST(Text, PiecesEndOnCharacterBoundaries) {
  const std::string lead(63, 'a');
  ByteArray<100> out{};
  size_t size = convertText(TextConversion::kUtf8ToAnsi, out, asBytes(lead + "\xC3\xA9z"));
  EXPECT_EQ(asText(out).substr(0, size), lead + "\xE9z");

  constexpr uint32_t kShiftJis = 932;
  constexpr uint32_t kUtf8 = 65001;
  size = convertViaWide(kUtf8, out, kShiftJis, asBytes(lead + "\x82\xA0"));
  EXPECT_EQ(asText(out).substr(0, size), lead + "\xE3\x81\x82");
}

TEST(Hex, DecodesThreeStylesAndNothingElse) {
  ByteArray<2> out{};
  size_t count = 0;
  for (const char* text : {"0AfF", "0A ff", "0x0A 0xff", "0x0A0xff"}) {
    out = {};
    EXPECT_EQ(hexDecode(text, out, count), kOk) << text;
    EXPECT_THAT(out, ElementsAre(0x0A, 0xFF)) << text;
  }
  for (const char* text : {"0G", "0AF", "-1", "0A ff11", "0x0A ff", "0x"}) {
    EXPECT_EQ(hexDecode(text, out, count), kErrInvalidData) << text;
  }
  EXPECT_EQ(hexDecode("010203", out, count), kErrBufferTooSmall);
  EXPECT_EQ(hexDecode("010203", {}, count), kOk);
  EXPECT_EQ(count, 3U);

  std::string text = "-----";
  EXPECT_EQ(hexEncode(fromHex("00AB"), text), kOk);
  EXPECT_EQ(text, "00AB-");
  EXPECT_EQ(hexEncode(fromHex("00AB01"), text), CKR_BUFFER_TOO_SMALL);
}

TEST(Hex, AMaskedValueMayLackOnlyIgnoredBytes) {
  const auto matches = [](const char* value) {
    return maskedCompare(fromHex("3B 10 00"), fromHex("FF F0 00"), fromHex(value));
  };
  for (const char* value : {"3B 1F 77", "3B 10"}) EXPECT_TRUE(matches(value)) << value;
  for (const char* value : {"3B 20 00", "3B", "", "3B 10 00 00"}) EXPECT_FALSE(matches(value)) << value;
}

TEST(BigEndian, LeadingZerosDoNotCount) {
  EXPECT_EQ(toolBytesToU32(fromHex("00 00 01 02 03 04")), 0x01020304U);
  EXPECT_EQ(toolBytesToU32(fromHex("01 02 03 04 05")), 0U);
  EXPECT_TRUE(toolCompareBigEndian(fromHex("00 01"), fromHex("01")));
  EXPECT_FALSE(toolCompareBigEndian({}, fromHex("00")));
  ByteArray<6> out{9, 9, 9, 9, 9, 9};
  toolU32ToBytes(out, 0x0102);
  EXPECT_THAT(out, ElementsAre(0, 0, 0, 0, 1, 2));
}

TEST(Calendar, ConvertsRealTimesOnly) {
  const std::pair<TimeFields, int64_t> times[] = {{{1970, 1, 1, 0, 0, 0}, 0},
                                                  {{2000, 2, 29, 23, 59, 58}, 951868798},
                                                  {{1950, 1, 1, 0, 0, 1}, -631151999},
                                                  {{9999, 12, 31, 23, 59, 59}, 253402300799}};
  for (const auto& [fields, seconds] : times) {
    EXPECT_EQ(toolTimeFromFields(fields), seconds);
    EXPECT_EQ(toolTimeToFields(seconds), fields);
  }
  for (const TimeFields& fields : {TimeFields{2100, 2, 29}, {2020, 257, 1}, {2020, 1, 1, 24}, {1600, 1, 1}}) {
    EXPECT_EQ(toolTimeFromFields(fields), kInvalidTime);
  }
  for (const int64_t seconds : {kInvalidTime, INT64_MAX, INT64_MIN}) EXPECT_FALSE(toolTimeToFields(seconds));
  EXPECT_NEAR(toolUtcSeconds(), time(nullptr), 5);
}

}  // namespace
}  // namespace vornik
