// A protected PIN command is done only when the card's MAC says so: a bare 90 00 can come from anybody on the wire.
#include <functional>

#include "sim/md/protocol.h"
#include "tests/scenarios/pins/pin_scenario.h"

namespace support {
namespace {

using sim::md::SecuredAnswer;

namespace ins = sim::md::ins;

class ForgedSuccess : public PinModelScenario {
 protected:
  void SetUp() override { ASSERT_OK(provider().readFile("cardid")); }  // the channel is open before the forgery
};
FOR_MODELS(ForgedSuccess, model.pinsNeedSecureMessaging);

TEST_P(ForgedSuccess, IsNoSuccess) {
  const struct {
    const char* command;
    std::vector<uint8_t> instructions;
    bool isProtected;  // on this card
    std::function<void()> arrange;
    std::function<sim::ResultCode()> act;
    std::function<void()> expectUnchanged;
  } kCases[] = {
      {"VERIFY of a wrong PIN",
       {ins::kVerify, ins::kVerifyOdd},
       true,
       [] {},
       [&] { return provider().login(kWrongPin).status; },
       [&] {
         EXPECT_EQ(card().triesLeft(sim::kUser), 5);
         EXPECT_FALSE(card().isLoggedIn(sim::kUser));
       }},
      {"CHANGE REFERENCE DATA",
       {ins::kChangeReferenceData},
       true,
       [] {},
       [&] { return provider().changePin(pin(), kNewPin).status; },
       [&] {
         EXPECT_EQ(card().secret(sim::kUser), bytesOf(pin()));
         // With the new PIN cached, the library would now try it and pay a try.
         EXPECT_NE(provider().putFile(kSecretFile, "for the user", UserReadWriteAc), sim::ResultCode(ERROR_SUCCESS));
         EXPECT_EQ(card().triesLeft(sim::kUser), 5);
       }},
      {"RESET RETRY COUNTER",
       {ins::kResetRetryCounter},
       true,
       [&] { block(); },
       [&] { return provider().unblockAsAdmin(sim::factoryAdminKey(), kNewPin).status; },
       [&] {
         EXPECT_EQ(card().triesLeft(sim::kUser), 0);
         EXPECT_EQ(card().secret(sim::kUser), bytesOf(pin()));
         ASSERT_OK(provider().unblockAsAdmin(sim::factoryAdminKey(), pin()));
       }},
      {"PUT DATA of the administrator's key",
       {ins::kPutData},
       true,
       [] {},
       [&] { return provider().changeAdminKey(sim::factoryAdminKey(), otherAdminKey()).status; },
       [&] { EXPECT_EQ(card().secret(sim::kAdmin), sim::factoryAdminKey()); }},
      {"EXTERNAL AUTHENTICATE with a wrong key",
       {ins::kExternalAuthenticate},
       model().fullSecureMessaging,  // else the administrator authenticates in the clear
       [] {},
       [&] { return provider().loginAdmin(otherAdminKey()).status; },
       [&] { EXPECT_FALSE(card().isLoggedIn(sim::kAdmin)); }},
  };
  for (const auto& [command, instructions, isProtected, arrange, act, expectUnchanged] : kCases) {
    if (!isProtected) continue;
    SCOPED_TRACE(command);
    arrange();
    const int adminTries = card().triesLeft(sim::kAdmin);
    reader().clearLog();
    mdCard().answerSecured(SecuredAnswer::kBareSuccess, instructions);
    EXPECT_NE(act(), sim::ResultCode(ERROR_SUCCESS));
    mdCard().answerSecured(SecuredAnswer::kSound);
    for (const PIN_ID role : {ROLE_USER, ROLE_ADMIN}) {
      EXPECT_EQ(IS_PIN_SET(claimedRoles(), role), card().isLoggedIn(role)) << role;
    }
    EXPECT_EQ(card().triesLeft(sim::kAdmin), adminTries);
    expectUnchanged();

    // The session that the forgery broke gives way to a new one.
    ASSERT_OK(login());
    for (const PIN_ID role : {ROLE_USER, ROLE_ADMIN}) {
      if (card().isLoggedIn(role)) {
        ASSERT_OK(provider().logout(role));
      }
    }
  }
}

}  // namespace
}  // namespace support
