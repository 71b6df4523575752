// The settings that decide which cards are trusted and whether every command is protected. An account may write its
// own hive, but not the machine's.
#include "sim/md/md_card.h"
#include "tests/support/scenario.h"

namespace support {
namespace {

using sim::Bytes;

constexpr uint8_t kSecuredClass = 0x0C;

class TrustAnchors : public Scenario {
 protected:
  TrustAnchors() { useModel("plus"); }
  sim::md::MdCard& md() { return cardAs<sim::md::MdCard>(); }
};

// Each would let an account trust a card key that the machine does not, or drop full secure messaging.
TEST_F(TrustAnchors, AreNotTakenFromTheUsersHive) {
  const std::string general = std::string(Sandbox::kSettingsRoot) + "General";
  const auto setForUser = [&](const char* name, const RegistryValue& value) {
    sandbox.setValue(HKEY_CURRENT_USER, general, name, value);
  };

  const sim::EcKey listed = md().useUntrustedKey();
  const Bytes plainEntry = sim::join({sim::fromHex("01 00"), Bytes(256 + 8), sim::littleEndian(64, 2)});
  setForUser("SMKeys", sim::join({sim::fromHex("01 00 01"), plainEntry, listed.x(), listed.y()}));
  EXPECT_STATUS(newProvider().login(pin()), SCARD_F_INTERNAL_ERROR) << "SMKeys";

  swapCard();
  sandbox.set("General", "ExplicitSMKeys", 1);
  setForUser("ExplicitSMKeys", 0);
  EXPECT_STATUS(newProvider().login(pin()), SCARD_F_INTERNAL_ERROR) << "ExplicitSMKeys";
  sandbox.unset("General", "ExplicitSMKeys");

  sandbox.set("General", "FullSMMode", 1);
  setForUser("FullSMMode", 0);
  sim::Model level2 = *sim::findModel("plus");
  level2.fipsLevel = 2;
  level2.version.build = 5;
  swapCard(newCard(level2));
  ASSERT_OK(newProvider().readFile("cardapps"));
  EXPECT_TRUE(reader().commands().back().command[0] & kSecuredClass) << "FullSMMode";
}

}  // namespace
}  // namespace support
