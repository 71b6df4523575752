// How a PIN travels: inside the channel wherever the card's condition for it asks for one, or not at all. Neither an
// ATR that anybody on the wire can rewrite nor a setting may send it in the clear.
#include <functional>

#include "sim/md/files.h"
#include "sim/md/protocol.h"
#include "tests/scenarios/pins/pin_scenario.h"

namespace support {
namespace {

namespace ins = sim::md::ins;

constexpr uint8_t kAdminKeyTemplate = 0xA5;
constexpr size_t kPropertyFileSize = 64;
constexpr size_t kContactlessWithoutChannel = 42;  // the byte of the property file

// A command that holds a PIN, a new PIN, a session PIN or the steps that make one, or the administrator's key.
bool carriesPin(const sim::md::LogEntry& entry) {
  const sim::Command& command = entry.command;
  switch (command.ins) {
    case ins::kVerify:
    case ins::kVerifyOdd: return !command.data.empty();
    case ins::kChangeReferenceData:
    case ins::kResetRetryCounter: return true;
    case ins::kPutData: return !command.data.empty() && command.data.front() == kAdminKeyTemplate;
    default: return false;
  }
}

sim::Model plusBehindVirtualAtr() {
  sim::Model model = *sim::findModel("plus");
  model.name = "plusbehindvirtualatr";
  model.atr = sim::findModel("virtual")->atr;
  model.pinsNeedSecureMessaging = true;
  return model;
}

struct Path {
  const char* name;
  std::function<sim::Result<DWORD>()> run;
  bool reportsTries;
};

class PinTravel : public PinScenario {
 protected:
  const std::vector<Path> paths = {
      {"VERIFY", [this] { return provider().login(pin()); }, true},
      {"CHANGE REFERENCE DATA", [this] { return provider().changePin(pin(), kNewPin); }, true},
      {"RESET RETRY COUNTER", [this] { return provider().unblockAsAdmin(sim::factoryAdminKey(), kNewPin); }, true},
      {"the steps of a session PIN",
       [this] {
         return sim::Result<DWORD>{provider().makeSessionPin(pin()).status, kNoCount};
       },
       false},
      {"VERIFY of a session PIN",
       [this] { return provider().login(sim::fromHex("0102030405060708"), ROLE_USER, CARD_AUTHENTICATE_SESSION_PIN); },
       true},
      {"PUT DATA of the administrator's key",
       [this] { return provider().changeAdminKey(sim::factoryAdminKey(), otherAdminKey()); }, true},
  };

  // Each path is refused before its PIN leaves, says why, and tells no tries, since none was spent.
  void expectEveryPathRefused(const std::vector<Path>& refused) {
    std::vector<int> tries;
    for (sim::Role role = sim::kUser; role <= model().roles; ++role) tries.push_back(card().triesLeft(role));
    for (const Path& path : refused) {
      SCOPED_TRACE(path.name);
      mdCard().clearLog();
      const sim::Result<DWORD> result = path.run();
      EXPECT_STATUS(result, SCARD_W_SECURITY_VIOLATION);
      if (path.reportsTries) {
        EXPECT_EQ(result.value, sim::Provider::kTriesNotReported);
      }
      EXPECT_TRUE(std::ranges::none_of(mdCard().log(), carriesPin));
      for (sim::Role role = sim::kUser; role <= model().roles; ++role) {
        EXPECT_EQ(card().triesLeft(role), tries[role - 1]) << role;
        if (role == sim::kAdmin) continue;  // its response, which may come first, logs it in
        EXPECT_EQ(card().secret(role), bytesOf(pin(role))) << role;
        EXPECT_FALSE(card().isLoggedIn(role)) << role;
      }
      EXPECT_EQ(card().secret(sim::kAdmin), sim::factoryAdminKey());
    }
  }

  void allowNoChannelOverContactless() {
    sim::Bytes properties(kPropertyFileSize);
    properties[kContactlessWithoutChannel] = 1;
    mdCard().setFile(sim::md::file::kPinValidity, properties);  // the card's property file
  }
};

TEST_F(PinTravel, IsRefusedOnACardWhoseAtrClaimsThereIsNoChannel) {
  useModel(plusBehindVirtualAtr());
  expectEveryPathRefused(paths);
}

TEST_F(PinTravel, IsRefusedOverAnInterfaceWhereTheCardAllowsNoChannel) {
  useModel("contactless");
  allowNoChannelOverContactless();
  expectEveryPathRefused(paths);

  // Where the PIN wants no channel, it goes without one.
  sim::Model open = model();
  open.pinsNeedSecureMessaging = false;
  swapCard(newCard(open));
  allowNoChannelOverContactless();
  EXPECT_EQ(*login(), kNoCount);
}

TEST_F(PinTravel, IsRefusedWhenItsChannelCannotBeOpened) {
  useModel("contactless");
  ASSERT_OK(provider().readFile("cardid"));
  mdCard().answerSecured(sim::md::SecuredAnswer::kWrongMac);  // so that the card fails in its handshake
  expectEveryPathRefused(paths);
}

TEST_F(PinTravel, IsRefusedForTheSignerAndThePukOfACommonCriteriaCard) {
  sim::Model model = *sim::findModel("cc");
  model.name = "cccontactless";
  model.contactless = model.pinsNeedSecureMessaging = true;
  useModel(model);
  allowNoChannelOverContactless();
  expectEveryPathRefused({
      {"VERIFY of the signer", [this] { return provider().login(pin(sim::kSigner), sim::kSigner); }, true},
      {"CHANGE REFERENCE DATA of the signer",
       [this] { return provider().changePin(pin(sim::kSigner), kNewPin, sim::kSigner); }, true},
      {"RESET RETRY COUNTER with the PUK",
       [this] { return provider().unblockWithPuk(sim::kPukHolder, pin(sim::kPukHolder), kNewPin, sim::kSigner); },
       true},
  });
}

// The setting may choose the interface, but the PIN goes in the channel wherever either interface would want it there.
TEST_F(PinTravel, GoesInTheChannelWhateverInterfaceTheSettingClaims) {
  constexpr int kContact = 1;
  constexpr int kContactless = 2;
  sim::Model guardedOverContact = *sim::findModel("plus");
  guardedOverContact.pinsNeedSecureMessaging = true;
  const struct {
    sim::Model model;
    int readerType;
  } kCases[] = {{*sim::findModel("contactless"), kContact}, {guardedOverContact, kContactless}};

  for (const auto& [cardModel, readerType] : kCases) {
    SCOPED_TRACE(readerType);
    sandbox.set("General", "ReaderType", readerType);
    releaseProviders();
    for (const Path& path : paths) {
      SCOPED_TRACE(path.name);
      if (path.name == std::string_view("VERIFY of a session PIN")) continue;  // it needs one from the card first
      swapCard(newCard(cardModel));
      EXPECT_OK(path.run());
      const auto& log = mdCard().log();
      EXPECT_TRUE(std::ranges::any_of(log, carriesPin));
      for (const sim::md::LogEntry& entry : log) {
        if (carriesPin(entry)) {
          EXPECT_TRUE(sim::md::isSecured(entry.command)) << int{entry.command.ins};
        }
      }
    }
  }
}

}  // namespace
}  // namespace support
