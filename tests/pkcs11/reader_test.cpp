/*
 * Tests how the core finds out what reader and token it is dealing with, using scripted replies to
 * control codes and card commands. Results are held in two places, the token's own fields and its
 * caches. Clearing the fields while leaving the caches, and then counting the calls to the reader,
 * shows whether an answer was remembered. The later tests read the token's product, firmware and
 * configuration block in the same way.
 */
#include "pkcs11/reader/reader_cache.h"
#include "pkcs11/reader/reader_features.h"
#include "pkcs11/reader/token_hardware.h"
#include "pkcs11/reader/token_identity.h"
#include "tests/pkcs11/token_fixture.h"

namespace vornik {
namespace {

const FakeReader::Control kListFeatures = {0x313520, {}};
const FakeReader::Control kGetProperties = {0x310012, {}};
// An entry is a tag, the length 4 and a control code with its high byte first, here 0x00310006,
// the value expected later in config.verifyPIN_CMD.
const Bytes kVerifyFeature = {0x06, 4, 0x00, 0x31, 0x00, 0x06};
const Bytes kModifyFeature = {0x07, 4, 0x00, 0x31, 0x00, 0x07};
const Bytes kPropertiesFeature = {0x12, 4, 0x00, 0x31, 0x00, 0x12};
const Bytes kAskSigningReader = {0xD0, 0x39, 0, 0, 0};

// The length takes a single byte, so a value may have at most 255 bytes.
Bytes tlv(uint8_t tag, const Bytes& value) { return Bytes{tag, static_cast<uint8_t>(value.size())} + value; }

Bytes signingRecord(const Bytes& serial) {
  return tlv(0x70, tlv(0xC1, {1}) + tlv(0xC2, {2}) + tlv(0xC3, {3}) + tlv(0xC4, {4}) + tlv(0xC5, Bytes(40, 5)) +
                       tlv(0xC6, serial) + tlv(0xC7, {7}) + tlv(0xC8, {8}) + tlv(0xC9, {0xAB, 0x09}));
}

class ReaderTest : public TokenTest {
 protected:
  // Identifies the reader anew and returns its type. The call counter starts again from zero, so
  // afterwards reader.calls covers this identification alone.
  READER_TYPE identify(Status expected = kOk) {
    forgetWhatTheTokenKnows();
    EXPECT_EQ(getReaderConfigOnly(token, config), expected);
    return token.slot.pcsc.readerType;
  }

  READER_CONFIG config;
};

TEST_F(ReaderTest, PinPadIsAskedOncePerReader) {
  reader.controls[kListFeatures] = kVerifyFeature + kPropertiesFeature + kModifyFeature;
  // Numbers of two bytes come low byte first, so 0x2F, 0x5A reads as 0x5A2F. The empty second
  // entry for tag 7 leaves the 12 in place, and the last entry claims 200 bytes with one left, so
  // the 4 from the first entry stays.
  reader.controls[kGetProperties] = tlv(6, {4}) + tlv(7, {12}) + tlv(7, {}) + tlv(8, text("V1")) + tlv(9, {2}) +
                                    tlv(0x0B, {0x2F, 0x5A}) + tlv(0x0C, {0x1B, 0x6E}) + Bytes{6, 200, 9};
  for (const bool cached : {false, true}) {
    EXPECT_EQ(identify(), kReaderPinPad);
    EXPECT_EQ(reader.calls == 0, cached);
    EXPECT_THAT(config,
                testing::FieldsAre(0x310006, 0x310007, 0, 0x5A2F, 0x6E1B, true, false, testing::_, false, 4, 12));
    EXPECT_EQ(config.firmwareID.view(), "V1");
  }

  // The cached answer belongs to the reader's name, so a new name causes a new question. Its reply
  // offers PIN change without PIN verification, which does not make a PIN pad.
  token.slot.name = PathString("Another Reader 0");
  reader.controls[kListFeatures] = kModifyFeature;
  EXPECT_EQ(identify(), kReaderRegular);
}

TEST_F(ReaderTest, SettingsSwitchThePinPadAndItsCacheOff) {
  reader.controls[kListFeatures] = kVerifyFeature;
  platform.set("General", "ReaderInfoCache", 2);
  // Identifies once just to give the cache its chance; the next identification still has to call
  // the reader.
  identify();
  EXPECT_EQ(identify(), kReaderPinPad);
  EXPECT_GT(reader.calls, 0);

  platform.set("General", "NoPinPad", 1);
  EXPECT_EQ(identify(), kReaderRegular);
  EXPECT_EQ(reader.calls, 0);
}

TEST_F(ReaderTest, MalformedFeaturesMakeARegularReader) {
  for (const Bytes& answer : {Bytes{}, kVerifyFeature + Bytes{7, 2, 0, 0}, kVerifyFeature + Bytes{7, 4, 0}}) {
    // Without this the result of the previous answer would be reused and the new one never read.
    ppadClearReaderCache(token);
    reader.controls[kListFeatures] = answer;
    // The error is reported once, and the reader counts as regular from then on without being
    // asked again. The valid first entry is dropped too, so no half-read configuration remains.
    EXPECT_EQ(identify(CKR_FUNCTION_FAILED), kReaderRegular);
    EXPECT_EQ(config.verifyPIN_CMD, 0U);
    EXPECT_EQ(identify(), kReaderRegular);
    EXPECT_EQ(reader.calls, 0);
  }
}

TEST_F(ReaderTest, NeitherALostCardNorAPlantedValueHidesAPinPad) {
  reader.refusal = kErrCardRemoved;
  // A removed card says nothing about the reader, so this result is not remembered and the next
  // call finds the PIN pad.
  EXPECT_EQ(identify(kErrCardRemoved), kReaderRegular);
  reader.controls[kListFeatures] = kVerifyFeature;
  EXPECT_EQ(identify(), kReaderPinPad);

  for (const char* key : {"PPAD_TYPE", "PPAD_PROP"}) {
    // The odd value under either key is not believed, and identification arrives at the same
    // reader and control code as before.
    cacheSetU32(token.publicCache, key, 0x77);
    EXPECT_EQ(identify(), kReaderPinPad);
    EXPECT_EQ(config.verifyPIN_CMD, 0x310006U);
  }
}

TEST_F(ReaderTest, SigningReaderIsReachedByPseudoCommandsAndKnownByItsSerial) {
  // The first command returns a list of feature numbers, and the second asks for the properties
  // behind number 0x12. The numbers themselves then serve as commands, so config.modifyPIN_CMD
  // becomes 7.
  reader.commands = {{{0xFF, 0xC2, 1, 0x00, 0}, {0x12, 0x06, 0x07}},
                     {{0xFF, 0xC2, 1, 0x12, 0}, tlv(7, {8})},
                     {kAskSigningReader, signingRecord(text("SN1"))}};
  token.slot.name = PathString("QUENVAR Pavo Shield SC 0");
  EXPECT_EQ(identify(), kReaderSigning);
  EXPECT_TRUE(config.ppduMode);
  EXPECT_EQ(config.modifyPIN_CMD, 7U);
  EXPECT_EQ(config.bMaxPINSize, 8);

  forgetWhatTheTokenKnows();
  const SWYS_CONFIG swys = swysGetConfig(token);
  EXPECT_EQ(reader.calls, 0);
  EXPECT_TRUE(swys.complete);
  // Texts are padded with blanks to 32 characters: three of serial and 29 blanks, or two bytes
  // written as four hex digits and 28 blanks.
  EXPECT_EQ(asText(swys.serial), "SN1" + std::string(29, ' '));
  EXPECT_EQ(asText(swys.c9Hex), "AB09" + std::string(28, ' '));
  // The last group holds two bytes of the value and a closing zero.
  EXPECT_EQ(swys.c5.back(), (ByteArray<3>{5, 5, 0}));

  // The remembered serial no longer fits, and the reader now reports one of 33 bytes, one more
  // than the field holds, so the configuration stays incomplete.
  cacheSet(token.privateCache, "SWYS_SN", text("SN2"));
  reader.commands[kAskSigningReader] = signingRecord(Bytes(33, 'x'));
  EXPECT_FALSE(swysGetConfig(token).complete);
}

TEST_F(ReaderTest, CertificatesBelongToOneSigningReader) {
  Buffer value;
  EXPECT_EQ(ppadSetCachedCert(token, text("one"), 3, text("cert")), kErrNotFound);
  // Nothing is scripted, so identification ends with the fake's refusal, but after it certificates
  // can be stored, which failed before.
  identify(reader.refusal);
  ASSERT_EQ(ppadSetCachedCert(token, text("one"), 3, text("cert")), kOk);
  ASSERT_EQ(ppadGetCachedCert(token, text("one"), 3, value), kOk);
  EXPECT_EQ(asText(value), "cert");

  // Storing for a second serial makes it the owner of the cache. The certificate kept for "one" is
  // not handed out under "two", and "one" does not see the new map.
  ASSERT_EQ(ppadSetCachedCertMap(token, text("two"), text("map")), kOk);
  EXPECT_EQ(ppadGetCachedCert(token, text("two"), 3, value), kErrNotFound);
  EXPECT_EQ(ppadGetCachedCertMap(token, text("two"), value), kOk);
  EXPECT_EQ(ppadGetCachedCertMap(token, text("one"), value), kErrNotFound);
}

class TokenIdentityTest : public TokenTest {
 protected:
  void plugIn(uint16_t product, const char* firmware) {
    // The public cache outlives forgetWhatTheTokenKnows, so the previous product would answer if
    // it were not emptied.
    vkCacheFree(token.publicCache);
    forgetWhatTheTokenKnows();
    reader.controls[kListFeatures] = kPropertiesFeature;
    reader.controls[kGetProperties] = tlv(0x0C, toBytes(bytesOf(product))) + tlv(8, text(firmware));
  }

  static void chipAnswers(uint8_t instruction, uint8_t selector, const Bytes& answer) {
    // The request asks for one byte more than the answer, for the zero that ends the reply. Input
    // must match exactly, so a request with another length gets the refusal.
    const Bytes input = {1, 0, 0, 0, 0xC0, instruction, 0, 0, selector, 0, static_cast<uint8_t>(answer.size() + 1), 0};
    reader.controls[{0x9C41264C, input}] = answer + Bytes{0};
  }
};

TEST_F(TokenIdentityTest, ProductAndFirmwareTextGiveTheGeneration) {
  const struct {
    uint16_t product;
    const char* firmware;
    uint32_t flags;
    uint16_t version;
    const char* description;
  } cases[] = {
      {0x0000, "", 0x01, 0, "N/A"},
      {0x0514, "HulP53-10.67.1", 0x04, 0x0200, "Token P0514 F2.1.3.2"},
      {0x0600, "HulP53-01.03.0007", 0x08, 0x0301, "Token P0600 F1.3"},
      {0x0620, "Other-04.12.0345", 0x20, 0, "Token 0.0.0.0 0.0.0"},
      {0x0700, "HulP53-01.12.0345", 0x12, 0x0C01, "Token P0700 F1.12.345"},
      {0x0700, "HulP53-04.12.0345", 0x22, 0x0C04, "Token 0.0.0.0 4.12.345"},
  };
  for (const auto& [product, firmware, flags, version, description] : cases) {
    SCOPED_TRACE(description);
    plugIn(product, firmware);
    for (const bool cached : {false, true}) {
      EXPECT_EQ(tokenFlags(token), flags);
      // The minor number is in the high byte and the major in the low one: 01.12 gives 0x0C01. For
      // product 0x0700 the major number also decides the flags, 0x12 for 1 and 0x22 for 4.
      EXPECT_EQ(tokenGetFwVersion(token), version);
      EXPECT_EQ(tokenGetDescription(token).view(), description);
      EXPECT_EQ(reader.calls == 0, cached);
      forgetWhatTheTokenKnows();
    }
  }
}

TEST_F(TokenIdentityTest, IdentityDoesNotDependOnWhoAskedTheReaderFirst) {
  plugIn(0x0600, "HulP53-01.03.0007");
  READER_CONFIG config;
  // This call already takes the reader's properties, and the description must still find the
  // product and firmware in them.
  ASSERT_EQ(getReaderConfigOnly(token, config), kOk);
  EXPECT_EQ(tokenGetDescription(token).view(), "Token P0600 F1.3");
}

TEST_F(TokenIdentityTest, LostCardDoesNotLeaveTheTokenUnidentifiedForOthers) {
  reader.refusal = kErrCardRemoved;
  EXPECT_EQ(cardLoadFwRecord(token), kErrCardRemoved);
  EXPECT_EQ(tokenGetDescription(token).view(), "N/A");
  // The token itself reports "N/A", but the failure is not stored, so a later read can still
  // succeed.
  EXPECT_FALSE(cacheHas(token.publicCache, "fw"));
}

TEST_F(TokenIdentityTest, ChipGivesTheBlockAndTheBuild) {
  const Bytes block = tlv(1, {0xAA, 0xBB}) + tlv(3, {4, 3, 2, 1}) + Bytes{7, 9, 'x'};
  plugIn(0x0700, "HulP53-04.12.0345");
  // Selector 0 returns the block's length, high byte first, and selector 1 the block itself, here
  // 13 bytes.
  chipAnswers(0xAC, 0, {0, static_cast<uint8_t>(block.size())});
  chipAnswers(0xAC, 1, block);
  chipAnswers(0xA0, 0, Bytes(11) + Bytes{0, 0, 1, 2} + Bytes(9));
  // The build comes from the four bytes after the first eleven, 0x0102 or 258, and replaces the
  // 345 of the firmware text.
  EXPECT_EQ(tokenGetDescription(token).view(), "Token 4.3.2.1 4.12.258");
  EXPECT_EQ(toBytes(tokenGetCfgBlockData(token)), block);

  CfgBlock value;
  ASSERT_EQ(cardLoadCfgBlock(token, 7, value), kOk);
  EXPECT_TRUE(value.empty()) << "the entry runs past the end";

  // Announces 257 bytes, which is refused before a block is returned.
  chipAnswers(0xAC, 0, {1, 1});
  EXPECT_EQ(tokenReadCfgBlock(token, value), kErrFailed);
  // The build 258 is remembered from above and would hide the new answer. The large number set
  // next is reported as 0 instead of being cut short.
  cacheClear(token.publicCache, "fwBuild");
  chipAnswers(0xA0, 0, Bytes(11) + Bytes{0x12, 0x34, 0x56, 0x78} + Bytes(9));
  EXPECT_EQ(tokenReadFwBuild(token), 0U);
}

TEST_F(TokenIdentityTest, LostConnectionIsReestablishedWithoutRepeatingTheRead) {
  reader.refusal = setLastSCardError(static_cast<uint32_t>(SCARD_E_COMM_DATA_LOST));
  CfgBlock block;
  EXPECT_EQ(tokenReadCfgBlockEscape(token, block), kOk);
  EXPECT_TRUE(block.empty());
  // One call and one reset: the connection is restored, but the read is not tried again, and the
  // caller gets an empty block with success.
  EXPECT_EQ(reader.calls, 1);
  EXPECT_EQ(reader.resets, 1);
}

}  // namespace
}  // namespace vornik
