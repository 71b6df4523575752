// What a process that starts afresh sends to bind a card that others have used: what the cache file may tell comes
// from there, and the channel and what only the card may say wait for the first operation that needs them.
#include "sim/md/protocol.h"
#include "tests/support/scenario.h"

namespace support {
namespace {

// What such a bind sends at most. The benchmark counts the same, with the serial number and the marker read from the
// card as well, since its service has forgotten them; here the service gives them, as it does to every process but the
// first. A card that wants its serial number read in the channel needs the service for that.
constexpr size_t kMostCommands = 10;

namespace ins = sim::md::ins;
using sim::md::cla::kSecured;

class WarmBind : public ModelScenario {
 protected:
  WarmBind() { startService(); }

  // After this process has logged in and read the card, which leaves the cache file.
  std::vector<sim::Reader::Exchange> bindElsewhere() {
    EXPECT_OK(login());
    EXPECT_OK(provider().readFile("cardapps"));
    releaseProviders();
    reader().clearLog();
    inSecondProcess([](Guest&) {});
    return reader().commands();
  }

  void expectNoPinInTheClear() {
    for (const sim::Reader::Exchange& exchange : reader().commands()) {
      const bool isVerify = (exchange.command[1] & 0xFE) == ins::kVerify;
      EXPECT_FALSE(isVerify && (exchange.command[0] & kSecured) != kSecured);
    }
  }
};
FOR_MODELS(WarmBind, !model.isNet() && !model.isVirtual);

TEST_P(WarmBind, SendsAFewPlainCommandsAndOpensNoChannel) {
  const std::vector<sim::Reader::Exchange> commands = bindElsewhere();
  EXPECT_LE(commands.size(), kMostCommands);
  for (const sim::Reader::Exchange& exchange : commands) {
    EXPECT_EQ(exchange.command[0] & kSecured, 0) << "a protected command at bind";
    EXPECT_NE(exchange.command[1], ins::kGeneralAuthenticate) << "a handshake at bind";
  }
}

// The first login of that process asks the card how its PIN travels, and the card shows its key first.
TEST_P(WarmBind, LeavesTheFirstLoginToLearnHowThePinTravels) {
  bindElsewhere();
  reader().clearLog();
  EXPECT_EQ(
      inSecondProcess(
          [](Guest& guest) { guest.output = sim::bytesOf(guest.provider.login(guest.input).ok() ? "in" : "out"); },
          {.input = sim::bytesOf(pin())}),
      sim::bytesOf("in"));
  if (model().pinsNeedSecureMessaging || model().fullSecureMessaging) expectNoPinInTheClear();
}

}  // namespace
}  // namespace support
