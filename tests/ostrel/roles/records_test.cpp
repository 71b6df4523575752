// The forms in which a card keeps what concerns its roles.
#include <gtest/gtest.h>

#include "ostrel/roles/link_file.h"
#include "ostrel/roles/pin_info.h"
#include "ostrel/roles/pin_info_data.h"
#include "sim/common/bytes.h"

namespace vornik {
namespace {

using sim::fromHex;

// Returns what a writer callback produced. A failed build is reported with EXPECT because ASSERT
// cannot be used in a function that returns a value.
template <class Write>
sim::Bytes written(Write write) {
  Buffer bytes;
  EXPECT_EQ(bytes.build(write), kOk);
  return sim::bytesOf(bytes.view());
}

// A role is a bit, so 3 means two roles at once and has no user type. Numbers that come from
// outside are mapped to an explicit "none" instead of to a neighbouring role.
TEST(RoleIds, NumbersFromOutsideNameARoleOrNone) {
  EXPECT_EQ(osr_roleFromUserType(0), ROLES_PIN_ADMIN);
  EXPECT_EQ(osr_roleFromUserType(0x80000006), ROLES_PIN_7);
  for (const uint32_t userType : {2u, 0x80000000u, 0x80000001u, 0x80000007u, 0xFFFFFFFFu}) {
    EXPECT_EQ(osr_roleFromUserType(userType), ROLES_NONE) << userType;
  }
  for (const uint32_t bits : {0u, 3u, 0x80u, 0x100u}) EXPECT_EQ(osr_roleToUserType(bits), kNoUserType) << bits;
  EXPECT_EQ(osr_roleFromPinRef(0x11), ROLES_PIN_USER);
  EXPECT_EQ(osr_roleFromPinRef(0x88), ROLES_NONE);
  EXPECT_STREQ(osr_roleLongName(ROLES_PIN_4, true), "PUK");
  EXPECT_STREQ(osr_roleName(ROLES_PIN_4, false), "Role#4");
}

// 1E000000 reads as 30, and 04000001 as 0x01000004, which is the flag combined with 4. Since
// finish() succeeds, the record has no bytes left over.
TEST(RoleRecords, ARolesNumbersAreLittleEndian) {
  const sim::Bytes stored = fromHex("01 05 03 01 1E000000 04000001");
  ByteReader in(stored);
  const ROLE_INFO info = readRoleProperty(in);
  EXPECT_EQ(in.finish(), kOk);
  EXPECT_EQ(info.cache_info, 30);
  EXPECT_EQ(info.pin_flags, kPinFlagPinPadOnly | 4);
  EXPECT_EQ(written([&](ByteWriter& out) { writeRoleProperty(info, out); }), stored);
}

// The record writes true and false as 01 and 00, the block as 55 and AA, and the block also puts
// 09 55 before 07 FF. In both forms a limit of 0 is stored as FF. The block's six further bytes
// must survive being read and written back.
TEST(RoleRecords, BothFormsOfAPolicySayTheSame) {
  const PIN_POLICY policy{5, 6, 16, 0x1F, true, 0x03, 0, 4, true, 7, 0, 9, true, false};
  const sim::Bytes record = fromHex("05 06 10 1F 01 03 FF 04 01 07 FF 09 01 00");
  const sim::Bytes block = fromHex("05 06 10 1F 55 03 FF 04 55 09 55 07 FF AA  0E 0F 55 11 1213");

  ByteReader recordIn(record);
  EXPECT_EQ(readPolicyRecord(recordIn), policy);
  EXPECT_EQ(written([&](ByteWriter& out) { writePolicyRecord(policy, out); }), record);

  ByteReader blockIn(block);
  const PIN_POLICY_BLOCK read = readPolicyBlock(blockIn);
  EXPECT_EQ(read.policy, policy);
  EXPECT_TRUE(read.isMustChange());
  EXPECT_EQ(written([&](ByteWriter& out) { writePolicyBlock(read, out); }), block);
}

// The first input's outer length, 0x13, ends just after the lone 01, leaving an object with a tag
// but no length inside its container. The second drops that object, and its four fields fill
// exactly 0x12 bytes.
TEST(RoleRecords, PinInformationHasWhatTheCardGave) {
  PIN_INFO_DATA data;
  ASSERT_EQ(parsePinInfoData(fromHex("A0 13 830183 9C0270 40 DF2104 02FFFF03 DF3C0103 0100"), data),
            kErrInvalidArgument);
  ASSERT_EQ(parsePinInfoData(fromHex("A0 12 830183 9C0270 40 DF2104 02FFFF03 DF3C0103"), data), kOk);
  EXPECT_EQ(data.fieldsPresent, kPinFieldRole | kPinFieldSecAttrCtl | kPinFieldCounters | kPinFieldMaxTries);
  EXPECT_EQ(data.role, ROLES_PIN_3);
  EXPECT_EQ(data.triesLeft(), 2);

  EXPECT_EQ(parsePinInfoData(fromHex("A0 04 DF3C0103"), data), kErrNotFound);
  // The five bytes under 8C do not fit. The role in this input differs from the one read before,
  // so the next line shows that a failed parse leaves the earlier result alone.
  EXPECT_EQ(parsePinInfoData(fromHex("A0 0A 830181 8C05 7000000000"), data), CKR_BUFFER_TOO_SMALL);
  EXPECT_EQ(data.role, ROLES_PIN_3);
}

class LinkFile : public testing::Test {
 protected:
  // A two-byte header, then one record from offset 2. The iteration count 1327 is little-endian,
  // 0x2713 = 10003, and the salt starts right after it.
  sim::Bytes file = sim::paddedTo(fromHex("01 01  03 05 02 02 08 00000000 1327 AB"), 346);
  PIN_LINK_CONFIG config;
};

TEST_F(LinkFile, IsReadAndWrittenBack) {
  ASSERT_EQ(parseLinkFile(file, config), kOk);
  EXPECT_EQ(config.pinLink[0].iter, 10003);
  EXPECT_EQ(config.pinLink[0].salt[0], 0xAB);
  EXPECT_EQ(written([&](ByteWriter& out) { writeLinkFile(config, out); }), file);
}

// The length must match exactly, so 345 bytes are too few. Offsets 5 and 6 hold the role bits 02
// and 08; the damage tries no role, two roles at once, a bit that is no role, and the same role in
// both places. No refused file may leave a record in the configuration.
TEST_F(LinkFile, IsRefusedWholeForAnyDamage) {
  EXPECT_EQ(parseLinkFile(ByteView(file).first(345), config), CKR_DATA_INVALID);
  const std::pair<size_t, uint8_t> kDamage[] = {{0, 2}, {1, 2}, {5, 0}, {5, 0x03}, {6, 0x80}, {6, 0x02}};
  for (const auto& [offset, value] : kDamage) {
    sim::Bytes damaged = file;
    damaged[offset] = value;
    EXPECT_EQ(parseLinkFile(damaged, config), CKR_DATA_INVALID) << offset;
  }
  EXPECT_FALSE(config.pinLink[0].exists());
}

// The lookup asks for a valid link but settles for record 0 until a valid one exists, which then
// wins although it comes later. Equal records may be added repeatedly, until the table is full.
TEST_F(LinkFile, AnOldRecordStandsInUntilThereIsAValidOne) {
  ASSERT_EQ(parseLinkFile(file, config), kOk);
  EXPECT_EQ(osr_pinLinkEnumTarget(config, kPukRole, kLinkValid), &config.pinLink[0]);

  const PIN_LINK_REC valid{kDeriveFixedSalt, kDeriveFromSource, kLinkValid, ROLES_PIN_ADMIN, kPukRole};
  ASSERT_EQ(addLink(config, valid), kOk);
  EXPECT_EQ(osr_pinLinkEnumTarget(config, kPukRole, kLinkValid), &config.pinLink[1]);

  for (size_t used = 2; used < kLinkRecordCount; ++used) ASSERT_EQ(addLink(config, valid), kOk);
  EXPECT_EQ(addLink(config, valid), CKR_GENERAL_ERROR);
}

}  // namespace
}  // namespace vornik
