#include "tool/pcsc/card_path.h"

#include <gtest/gtest.h>

namespace vornik {
namespace {

TEST(CardPath, RendersEachIdInFourHexDigits) {
  SCARD_PATH path = cardPathInit(0x3F00);
  cardPathAppend(path, 0x3000);
  cardPathAppend(path, 0x0001);
  EXPECT_EQ(cardPathToString(path).view(), "3f00_3000_0001");

  EXPECT_EQ(cardPathToString(cardPathInit(0)).view(), "");

  SCARD_PATH full = cardPathInit(0xABCD);
  while (full.length < SCARD_MAXPATH) cardPathAppend(full, 0xABCD);
  EXPECT_EQ(cardPathToString(full).size(), 79u);
}

}  // namespace
}  // namespace vornik
