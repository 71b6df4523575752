#include "tests/crypto/fixture.h"
#include "tool/base/buffer.h"
#include "tool/der/base64.h"
#include "tool/der/der_time.h"
#include "tool/der/der_writer.h"
#include "tool/der/ec_encoding.h"
#include "tool/der/x509_name.h"

namespace vornik {
namespace {

using sim::join;

template <class Write>
Bytes written(Write write) {
  Buffer bytes;
  EXPECT_EQ(bytes.build(write), kOk);
  return copyOf(bytes);
}

Bytes element(uint8_t tag, ByteView content) {
  return written([&](ByteWriter& out) {
    const size_t start = derPutTagStart(out, tag);
    derPutBytes(out, content);
    derFixLength(out, start);
  });
}

TEST(DerReader, RefusesWhatDoesNotFitOrHasAnotherTag) {
  for (const char* hex : {"", "30", "3001", "3081", "308201", "3082 0002 00", "3084 FFFFFFFF 00", "3085 0000000001 00",
                          "3080", "3080 00", "3080 0405 0000", "3080 3080 0000", "3100"}) {
    const Bytes bytes = fromHex(hex);
    DER_ITER iter{.tag = 1, .rest = bytes};
    EXPECT_FALSE(derOpenBuffer(kDerSequence, iter, bytes)) << hex;
    EXPECT_TRUE(iter.tag == 0 && derAtEnd(iter)) << hex;
  }
}

TEST(DerReader, AnIndefiniteLengthEndsAtItsOwnEndOfContents) {
  const Bytes bytes = fromHex("3080 3080 04020000 0000 0284 00000001 07 0000 0500");
  DER_ITER outer, inner, number;
  ASSERT_TRUE(derOpenBuffer(kDerSequence, outer, bytes));
  EXPECT_EQ(outer.element.size(), bytes.size() - 2);
  ASSERT_TRUE(derNextChildEither(kDerSet, kDerSequence, inner, outer));
  EXPECT_EQ(copyOf(inner.content), fromHex("04020000"));
  ASSERT_TRUE(derNextChild(kDerAnyTag, number, outer));
  EXPECT_EQ(copyOf(number.content), Bytes{7});
  EXPECT_TRUE(derAtEnd(outer));
}

TEST(DerReader, RefusesDeepNesting) {
  for (const auto& [depth, opens] : {std::pair{32, true}, {33, false}, {1'000'000, false}}) {
    Bytes bytes(4 * depth);
    for (int i = 0; i < depth; ++i) ByteWriter(MutableBytes(bytes).subspan(2 * i)).u16be(0x3080);
    DER_ITER iter;
    EXPECT_EQ(derOpenBuffer(kDerSequence, iter, bytes), opens) << depth;
  }
}

TEST(DerOid, ConvertsBothWays) {
  const std::pair<const char*, const char*> cases[] = {{"1.2.840.113549", "2A 8648 86F70D"},
                                                       {"2.100.3", "8134 03"},
                                                       {"0.0.0.127.128", "00 00 7F 8100"},
                                                       {"1.39.18446744073709551615", "4F 81FFFFFFFFFFFFFFFF7F"}};
  OidBytes oid;
  OidText text;
  for (const auto& [dotted, hex] : cases) {
    ASSERT_TRUE(derOidFromText(dotted, oid) && derOidToText(fromHex(hex), text)) << dotted;
    EXPECT_EQ(copyOf(oid), fromHex(hex));
    EXPECT_EQ(text.view(), dotted);
  }
  EXPECT_TRUE(derOidEquals(fromHex("550403"), "2 5 4 3"));

  std::string tooLong = "1.2";
  while (tooLong.size() < 3 + 2 * kMaxOidSize) tooLong += ".3";
  for (const char* bad :
       {"", "1", "1.", ".1.2", "1..2", "1.2.", "1.2x", "1.-2", "1.2.18446744073709551616", tooLong.c_str()}) {
    EXPECT_FALSE(derOidFromText(bad, oid)) << bad;
  }
  for (const Bytes& bad : {Bytes(), fromHex("2A86"), fromHex("2A 82808080808080808000"), Bytes(64, 0x7F)}) {
    EXPECT_FALSE(derOidToText(bad, text));
  }
}

TEST(DerTime, ReadsBothFormsWithTheirZones) {
  const struct {
    uint8_t tag;
    std::string_view text;
    std::optional<int64_t> seconds;
  } cases[] = {
      {kDerUtcTime, "491231235959Z", 2524607999},
      {kDerUtcTime, "500101000000Z", -631152000},
      {kDerUtcTime, "2001011200+0100", 1577876400},
      {kDerUtcTime, "200101120030-0130", 1577885430},
      {kDerGeneralizedTime, "202002290000", 1582934400},
      {kDerGeneralizedTime, "99991231235959Z", 253402300799},
      {kDerGeneralizedTime, "20200101120000.5Z"},
      {kDerGeneralizedTime, "20210229000000Z"},
      {kDerUtcTime, "20010112"},
      {kDerUtcTime, "20010112003Z"},
      {kDerUtcTime, "2001011200+01"},
      {kDerUtcTime, "2001011200ZZ"},
      {kDerUtcTime, "20010/1200Z"},
      {kDerIa5String, "202002290000"},
  };
  for (const auto& [tag, text, seconds] : cases)
    EXPECT_EQ(derTime({.tag = tag, .content = asBytes(text)}), seconds) << text;
}

TEST(DerText, ConvertsEachStringType) {
  const std::pair<Bytes, std::optional<std::string>> cases[] = {
      {fromHex("0C03 41C3A9"), "A\xC3\xA9"},
      {fromHex("1402 41E9"), "A\xC3\xA9"},
      {fromHex("1E08 0054 0065 0073 0074"), "Test"},
      {element(kDerIa5String, Bytes(255, 'a')), std::string(255, 'a')},
      {element(kDerIa5String, Bytes(256, 'a')), ""},
      {element(kDerBmpString, Bytes(512, 'a')), ""},
      {fromHex("1E00"), std::nullopt},
      {fromHex("0401 41"), std::nullopt},
  };
  for (const auto& [bytes, expected] : cases) {
    DerText text("old");
    EXPECT_EQ(derStringToText(bytes, text), expected.has_value());
    EXPECT_EQ(text.view(), expected.value_or("old"));
  }
}

TEST(DerText, ANameShowsTheFirstAttributeOfEachSet) {
  const Bytes multiValued = fromHex("3116 3009 0603550403 0C024869 3009 060355040A 0C024E6F");
  const Bytes unknownType = fromHex("310A 3008 0603550461 130158");
  Buffer text;
  ASSERT_EQ(x509NameToString(element(kDerSequence, join({multiValued, unknownType})), text), kOk);
  EXPECT_EQ(asText(text), "CN=Hi\r\n2.5.4.97=X\r\n");

  const Bytes expanding = element(kDerSequence, join({element(kDerOid, Bytes(60, 0x7F)), fromHex("130158")}));
  for (const Bytes& bad :
       {fromHex("3107 3005 0603550403"), fromHex("310A 3008 0603550403 040158"), element(kDerSet, expanding)}) {
    EXPECT_EQ(x509NameToString(element(kDerSequence, bad), text), kErrInvalidData);
  }
}

TEST(DerWriter, WritesTheShortestForms) {
  const std::pair<size_t, const char*> lengths[] = {
      {0, "00"}, {127, "7F"}, {128, "8180"}, {1000, "8203E8"}, {65536, "83010000"}};
  for (const auto& [size, hex] : lengths) {
    const Bytes content = Seeded().bytes(size);
    EXPECT_EQ(element(kDerSet, content), join({Bytes{kDerSet}, fromHex(hex), content})) << size;
  }
  const std::pair<uint32_t, const char*> integers[] = {
      {0, "00"}, {0x7F, "7F"}, {0x80, "0080"}, {0x100, "0100"}, {0x80000000, "0080000000"}};
  for (const auto& integer : integers) {
    EXPECT_EQ(written([&](ByteWriter& out) { derPutUnsignedSigned(out, integer.first); }), fromHex(integer.second));
  }
}

TEST(DerEc, CurvesAndPointsAreEncodedAndFoundAgain) {
  DerOidElement oid;
  ASSERT_EQ(derEncodeOid(kOidCurveP384, oid), kOk);
  EXPECT_EQ(copyOf(oid), fromHex("0605 2B81040022"));
  EXPECT_EQ(derFindCurveOid(oid), kOidCurveP384);
  EXPECT_EQ(derFindCurveOid(fromHex("0605 2B8104000A")), "");

  const Bytes xy = Seeded().bytes(132);
  DerEcPointElement point;
  ASSERT_EQ(derEncodeEcPoint(521, xy, point), kOk);
  EXPECT_EQ(copyOf(point), join({fromHex("04 8185 04"), xy}));
  EXPECT_EQ(copyOf(derGetEcPoint(point)), xy);
  EXPECT_EQ(derEncodeEcPoint(384, xy, point), kErrInvalidArgument);
  for (const Bytes& bad : {Bytes(65, 0x02), Bytes(66, 0x04), Bytes(63, 0x04), Bytes()}) {
    EXPECT_TRUE(derGetEcPoint(element(kDerOctetString, bad)).empty());
  }
}

TEST(Base64, PadsTheLastGroup) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"abc", "YWJj"}, {"foob", "Zm9vYg=="}, {"\xFB\xFF\xBF", "+/+/"}};
  for (const auto& [plain, encoded] : cases) {
    const ByteView bytes = asBytes(plain);
    EXPECT_EQ(asText(written([&](ByteWriter& out) { base64Encode(out, bytes); })), encoded);
    EXPECT_EQ(base64Size(plain.size()), encoded.size());
  }
}

}  // namespace
}  // namespace vornik
