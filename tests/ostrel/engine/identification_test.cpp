// What the engine makes of a card's ATR, its version, its chip and its configuration file.
#include "ostrel/channel/applet_version.h"
#include "ostrel/engine/atr.h"
#include "ostrel/engine/card_memory.h"
#include "ostrel/engine/card_texts.h"
#include "ostrel/engine/config_format.h"
#include "pkcs11/object/attribute.h"
#include "pkcs11/object/attribute_types.h"
#include "sim/common/bytes.h"
#include "tests/ostrel/bound_token.h"

namespace vornik {
namespace {

using sim::fromHex;

// The pattern behind this ATR is twenty bytes long and ends in a wildcard. Nineteen bytes still
// match because just the wildcard position is absent; eighteen lack a fixed byte too, and
// twenty-one exceed the pattern.
TEST(Atr, OnlyATrailingWildcardMayBeMissing) {
  const std::string contactless = "3B 8F 80 01 80 31 80 65 B0 01 02 03 04 12 0F FE 82 90";
  EXPECT_EQ(osr_atrMatch(fromHex(contactless + "00 55")), kOk);
  EXPECT_EQ(osr_atrMatch(fromHex(contactless + "00")), kOk);
  EXPECT_EQ(osr_atrMatch(fromHex(contactless)), CKR_TOKEN_NOT_RECOGNIZED);
  EXPECT_EQ(osr_atrMatch(fromHex(contactless + "00 55 00")), CKR_TOKEN_NOT_RECOGNIZED);

  EXPECT_EQ(osr_atrMatch(fromHex("3B 68 00 00 80 66 B0 07 01 01 07 07")), kOk);
  EXPECT_EQ(osrnet_atrMatch(fromHex("3B 12 34 42 65 78 6C 6F 72")), kOk);
  EXPECT_EQ(osrnet_atrMatch(fromHex("3B 12 34 42 65 78 6C 6F 72 00")), CKR_TOKEN_NOT_RECOGNIZED);
}

// After one leading byte, which must be 01, each entry is a four-byte big-endian id, a BER length
// and the value: 820100 announces 256 bytes. Entry 3 claims nine bytes where six are left, so the
// search ends there and entry 4 stays unfound although its own bytes are well formed.
TEST(ConfigFile, IsSearchedUpToItsFirstDamagedEntry) {
  const sim::Bytes file = sim::join(
      {fromHex("01 00000001 820100"), sim::Bytes(256), fromHex("00000002 01 2A  00000003 09 00  00000004 00")});
  ByteView value;
  ASSERT_EQ(findConfigValue(file, 1, value), kOk);
  EXPECT_EQ(value.size(), 256u);
  ASSERT_EQ(findConfigValue(file, 2, value), kOk);
  EXPECT_EQ(sim::bytesOf(value), fromHex("2A"));
  EXPECT_EQ(findConfigValue(file, 3, value), kErrNotFound);
  EXPECT_EQ(findConfigValue(file, 4, value), kErrNotFound);
  // The entry itself is intact; the leading 02 alone makes the whole file unusable, which is
  // reported differently from an id that is not there.
  EXPECT_EQ(findConfigValue(fromHex("02 00000002 01 2A"), 2, value), CKR_FUNCTION_FAILED);
}

class Identification : public BoundToken {
 protected:
  Identification() { useModel("older"); }

  // Runs one of the engine's answer functions on a 64-byte buffer and returns what it wrote,
  // including a terminating zero if the function counts one.
  std::string text(Status (*answer)(TOKEN_CONTEXT&, ATT_NODE&), uint32_t type) {
    ByteArray<64> room{};
    ATT_NODE attribute(type, room);
    EXPECT_EQ(answer(token(), attribute), kOk);
    return std::string(asText(attribute.value()));
  }

  // The names of the flags that a version sets.
  std::string flagsOf(std::string_view version) {
    // The token's state outlives a call, so these two flags are cleared by hand lest an earlier
    // version's result show up in the next one.
    token().osr.isMobile = token().osr.hasMemoryBug = false;
    // The version is planted in the cache as the card would answer it, tag and length first. The
    // length is fixed at 07, so each version passed in must have exactly seven characters.
    cacheSet(ownCache(token()), "app_ver", sim::join({fromHex("DF 30 07"), asBytes(version)}));
    EXPECT_EQ(osr_loadAppletVersion(token()), kOk);
    const OSR_SHARED_STATE& osr = token().osr;
    const std::pair<bool, const char*> flags[] = {
        {osr.isPlusCard, " plus"}, {osr.isMobile, " mobile"}, {osr.isMAVBug, " twice"}, {osr.hasMemoryBug, " memory"},
        {osr.isFIPS, " fips"},     {osr.isCC, " cc"},         {osr.isCCplus, " cc+"},   {osr.isCCv44, " 4.4"}};
    std::string names;
    for (const auto& [set, name] : flags) names += set ? name : "";
    return names;
  }
};

TEST_F(Identification, TheVersionDecidesWhatKindOfCardItIs) {
  EXPECT_EQ(flagsOf("3.2.1.A"), "");
  EXPECT_EQ(flagsOf("4.0.2.A"), " twice cc");
  EXPECT_EQ(flagsOf("4.1.2.A"), " plus fips");
  EXPECT_EQ(flagsOf("4.3.M.A"), " plus mobile twice");
  EXPECT_EQ(flagsOf("4.4.1.B"), " cc cc+ 4.4");
  EXPECT_EQ(flagsOf("4.5.0.A"), " plus memory 4.4");
  EXPECT_EQ(flagsOf("M4.3.1C"), " plus mobile");
  // This reads the state that the last flagsOf call left: M4.3.1C is shown in the usual order as
  // 4.3.1.C. The value counts its terminating zero, hence the appended one.
  EXPECT_EQ(text(osr_getAppletVersionString, VKCKA_OS_NAME), std::string("Ostrel Java Applet 4.3.1.C") + '\0');
}

// The third character of the identification picks the chip family and later ones the variant: with
// C, a final p turns Filt15 into Filt17. A V without the Q after it matches no chip and falls back
// to N/A and the bare name.
TEST_F(Identification, TheChipNamesTheModelUnlessTheCardNamesItself) {
  const std::tuple<std::string_view, const char*, const char*> kChips[] = {
      {"..A=..", "K417/Build1.17", "Ostrel MX 610-FIPS"}, {"..A...", "K417/Build1.8", "Ostrel MX 610-ICP"},
      {"..C?.p", "K418/Filt17", "Ostrel MX 620 B"},       {"..C?..", "K418/Filt15", "Ostrel MX 620"},
      {"..VQ..", "K452", "Ostrel MX 610-FIPS Rev B"},     {"..V...", "N/A", "Ostrel"},
  };
  for (const auto& [identify, chip, name] : kChips) {
    copyPadded(asBytes(identify), token().osr.identify);
    EXPECT_EQ(text(osr_getChipName, VKCKA_MASK), chip);
    EXPECT_EQ(text(osr_getModelName, VKCKA_PRODUCT_NAME), name);
  }
  // The same identification gave "Ostrel MX 620 B" in the table; now the reader's name decides the
  // model instead.
  copyPadded(asBytes("..C?.p"), token().osr.identify);
  token().slot.name = PathString("Tralmor Token JC 0");
  EXPECT_EQ(text(osr_getModelName, VKCKA_PRODUCT_NAME), "Tralmor Vornik 4400 CC");

  int32_t total = 0;
  ASSERT_EQ(osr_getTotalMemory(token(), total), kOk);
  EXPECT_EQ(total, 0x8000);
  // The product configuration uses the entry layout of the configuration file. Its two-byte entry
  // replaces the model name, and its four-byte entry raises the total from the default 0x8000 to
  // 0x14000.
  cacheSet(token().publicCache, "osrProductIdCfg", fromHex("01 80001101 02 4D58  FFFF0006 04 00014000"));
  EXPECT_EQ(text(osr_getModelName, VKCKA_PRODUCT_NAME), "MX");
  ASSERT_EQ(osr_getTotalMemory(token(), total), kOk);
  EXPECT_EQ(total, 0x14000);
}

}  // namespace
}  // namespace vornik
