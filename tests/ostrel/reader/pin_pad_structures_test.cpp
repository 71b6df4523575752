#include "ostrel/reader/pin_pad_structures.h"

#include <gtest/gtest.h>

#include "sim/common/bytes.h"

namespace vornik {
namespace {

constexpr OSR_SHARED_STATE kOlderCard{};
constexpr OSR_SHARED_STATE kPlusCard{.isPlusCard = true};
constexpr OSR_SHARED_STATE kNetCard{.isNet = true};

sim::Bytes filledUp(std::string_view head, size_t count, uint8_t filler) {
  return sim::join({sim::fromHex(head), sim::Bytes(count, filler)});
}

TEST(PinPadStructures, VerifyKeepsToTheLimitsOfCardAndReader) {
  const auto verify = [](const OSR_SHARED_STATE& card, uint8_t minSize, uint8_t maxSize) {
    return sim::bytesOf(pinVerifyStructure(card, {.bMinPINSize = minSize, .bMaxPINSize = maxSize}, 0xFA, 0x81).bytes);
  };
  EXPECT_EQ(verify(kOlderCard, 0, 0), filledUp("1E00820600 1004 0201 0409 00 000000 15000000 0020FA8110", 16, 0x00));
  EXPECT_EQ(verify(kPlusCard, 2, 12), filledUp("1E00820600 0C04 0201 0409 00 000000 11000000 0020FA810C", 12, 0xFF));
  EXPECT_EQ(verify(kPlusCard, 6, 255), filledUp("1E00820600 1006 0201 0409 00 000000 15000000 0020FA8110", 16, 0xFF));
  EXPECT_EQ(verify(kNetCard, 0, 12), filledUp("1E00820600 0804 0201 0409 00 000000 0D000000 0020FA8108", 8, 0xFF));
}

TEST(PinPadStructures, ModifyHasAFieldForEachPinThatIsEntered) {
  const auto modify = [](const OSR_SHARED_STATE& card, PinPadChange change) {
    return sim::bytesOf(pinModifyStructure(card, change, 0x81).bytes);
  };
  EXPECT_EQ(modify(kOlderCard, PinPadChange::kChange),
            filledUp("1E00820800 0010 1004 03 02030409 000102 000000 25000000 0024008120", 32, 0x00));
  EXPECT_EQ(modify(kOlderCard, PinPadChange::kUnblockByAdmin),
            filledUp("1E00820800 0000 1004 01 02030409 010200 000000 15000000 002C108110", 16, 0x00));
  EXPECT_EQ(modify(kPlusCard, PinPadChange::kUnblock),
            filledUp("1E00820800 0111 1004 03 02030409 000102 000000 26000000 802C408121 10", 32, 0xFF));
  EXPECT_EQ(modify(kPlusCard, PinPadChange::kUnblockByAdmin),
            filledUp("1E00820800 0000 1004 01 02030409 010200 000000 15000000 802C508110", 16, 0xFF));
}

}  // namespace
}  // namespace vornik
