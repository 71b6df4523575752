// Keys that need a touch on the token.
#include <gmock/gmock.h>

#include "sim/md/md_card.h"
#include "tests/support/scenario.h"
#include "tests/support/screen.h"

namespace support {
namespace {

using testing::ElementsAre;
using testing::Field;
using testing::IsEmpty;

constexpr sim::KeySlot kTouchKey{0, AT_SIGNATURE};
constexpr sim::KeySlot kPlainKey{1, AT_KEYEXCHANGE};
constexpr char kRequest[] = "Touch the token to complete the operation.";

class Touch : public Scenario {
 protected:
  void arrange() {
    useModel("plus");
    useReader(sim::kTokenReader);
    token().enableTouchKeys(true, false);
    ASSERT_OK(login());
    ASSERT_OK(provider().generateKey(kTouchKey, 2048));
    ASSERT_OK(provider().generateKey(kPlainKey, 2048));
  }

  sim::md::MdCard& token() { return cardAs<sim::md::MdCard>(); }

  sim::ResultCode sign(sim::KeySlot key, bool touched) {
    token().setSensorTouched(touched);
    return provider().sign(key, sim::Hash::kSha256, sim::Bytes(32, 0x5A)).status;
  }
};

TEST_F(Touch, IsAskedForInAWindowUntilItIsGiven) {
  sandbox.set("General", "TSNotify", 0);
  arrange();
  Screen screen;
  EXPECT_OK(sign(kPlainKey, false));
  EXPECT_THAT(screen.windows(), IsEmpty());

  EXPECT_STATUS(sign(kTouchKey, false), SCARD_E_CANCELLED);
  EXPECT_OK(sign(kTouchKey, true));
  EXPECT_OK(sign(kTouchKey, true));
  ASSERT_THAT(screen.texts(), ElementsAre(kRequest, kRequest));
  EXPECT_EQ(screen.windows()[0].caption, "Touch Sense Device");
}

TEST_F(Touch, IsAskedForInABalloonThatGoesWhateverTheResult) {
  sim::ClientService& service = startService();
  arrange();
  Screen screen;
  EXPECT_STATUS(sign(kTouchKey, false), SCARD_E_CANCELLED);
  const auto titled = [](uint32_t title) { return Field(&sim::ClientService::Balloon::title, title); };
  EXPECT_THAT(service.state().balloons, ElementsAre(titled(40077), titled(0xFFFFFFFF)));
  EXPECT_THAT(screen.windows(), IsEmpty());
}

}  // namespace
}  // namespace support
