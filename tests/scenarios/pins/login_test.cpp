// Logging in with a PIN or a session PIN, and logging out.
#include <gmock/gmock.h>

#include <ranges>

#include "tests/scenarios/pins/pin_scenario.h"
#include "tests/support/import_replacement.h"

namespace support {
namespace {

using Mishap = sim::Reader::Mishap;

class Login : public PinModelScenario {};
FOR_EVERY_MODEL(Login);

TEST_P(Login, OpensTheRoleUntilItsLogout) {
  for (const PIN_ID role : typedRoles()) {
    SCOPED_TRACE(role);
    // A successful login hands back kNoCount, which keeps it apart from a refusal that reports 0
    // tries left.
    EXPECT_EQ(*login(role), kNoCount);
    EXPECT_TRUE(card().isLoggedIn(role));
    EXPECT_EQ(claimedRoles(), CREATE_PIN_SET(role));

    EXPECT_OK(provider().logout(role));
    EXPECT_FALSE(card().isLoggedIn(role));
    EXPECT_EQ(claimedRoles(), PIN_SET_NONE);
  }
  EXPECT_OK(provider().call(&CARD_DATA::pfnCardDeauthenticateEx, PIN_SET_ALL_ROLES, 0));  // nobody is logged in
}

TEST_P(Login, AWrongPinCostsOneTryUntilThePinIsBlocked) {
  // The models differ on the try that uses up the counter. A .NET card calls the PIN blocked at
  // once, while the others call it wrong with 0 left and report the block from the next attempt
  // on.
  const bool saysBlockedAtOnce = model().isNet();
  for (const PIN_ID role : typedRoles()) {
    SCOPED_TRACE(role);
    const int limit = card().triesLeft(role);
    ASSERT_STATUS(provider().login(kWrongPin, role), SCARD_W_WRONG_CHV);
    // The right PIN restores the counter after one wrong one, so the loop below starts from the
    // full limit. With a limit of 5 it sees 4, 3, 2, 1 and 0 tries left.
    ASSERT_OK(login(role));

    for (int left = limit - 1; left >= 0; --left) {
      const auto refused = provider().login(kWrongPin, role);
      EXPECT_STATUS(refused, left == 0 && saysBlockedAtOnce ? SCARD_W_CHV_BLOCKED : SCARD_W_WRONG_CHV);
      EXPECT_EQ(refused.value, static_cast<DWORD>(left));
      EXPECT_EQ(card().triesLeft(role), left);
      EXPECT_EQ(claimedRoles(), PIN_SET_NONE);
    }
    // This is the right PIN, refused because the counter stands at 0.
    const auto blocked = login(role);
    EXPECT_STATUS(blocked, SCARD_W_CHV_BLOCKED);
    EXPECT_EQ(blocked.value, 0u);
  }
}

TEST_P(Login, AProtectedFileIsGoneWithTheLogin) {
  ASSERT_OK(login());
  ASSERT_OK(provider().putFile(kSecretFile, "for the user", UserReadWriteAc));
  ASSERT_OK(provider().readFile(kSecretFile));
  ASSERT_OK(deauthenticate(L"user"));

  EXPECT_STATUS(provider().readFile(kSecretFile), SCARD_W_SECURITY_VIOLATION);
  // The file was read successfully just before the logout. A second process must not get it from
  // anything that the first one left behind.
  inSecondProcess(
      [](Guest& guest) { EXPECT_STATUS(guest.provider.readFile(kSecretFile), SCARD_W_SECURITY_VIOLATION); });

  // Not even a new login finds it in a cache. (A .NET card is asked for such a file every time.)
  if (model().isNet()) return;
  ASSERT_OK(login());
  // Counts the commands of a single read. The log is cleared first so that the login does not
  // count.
  const auto commandsOfARead = [this] {
    reader().clearLog();
    EXPECT_EQ(*provider().readFile(kSecretFile), bytesOf("for the user"));
    return reader().commands().size();
  };
  // The first count is stored in a statement of its own, because the arguments of the comparison
  // below have no fixed order of evaluation. The first read after the login has to ask the card
  // for the file, so it needs more commands than the second.
  const size_t first = commandsOfARead();
  EXPECT_GT(first, commandsOfARead());
}

TEST_P(Login, ALogoutEndsTheLoginOfAnotherContextToo) {
  // A separate provider makes this login. provider() has not logged anybody in itself, yet its
  // logout has to reach the card and end the login there.
  ASSERT_OK(newProvider().login(pin()));
  EXPECT_OK(provider().logout());
  EXPECT_FALSE(card().isLoggedIn(sim::kUser));
}

TEST_P(Login, ALogoutThatDidNotReachTheCardIsReported) {
  ASSERT_OK(login());
  ASSERT_OK(provider().putFile(kSecretFile, "for the user", UserReadWriteAc));

  size_t failures = 0;
  // Each round pulls the card one command later. The loop ends with the first logout that finishes
  // before its cut is reached.
  for (size_t cut = 1;; ++cut) {
    SCOPED_TRACE(cut);
    ASSERT_OK(login());
    reader().interruptAt(cut, Mishap::kPulled);
    const sim::ResultCode result = provider().logout();
    if (reader().cancelInterruption()) break;
    // Not every cut has to make the logout fail, so failures are only counted, and the last line
    // asks for at least one.
    failures += !result.ok();
    reader().reinsert();
    // Whatever the logout returned, the provider must have forgotten the PIN and the file, or this
    // read would succeed on the card that was put back.
    EXPECT_STATUS(provider().readFile(kSecretFile), SCARD_W_SECURITY_VIOLATION);
  }
  EXPECT_GT(failures, 0u);
}

class MdLogin : public PinModelScenario {};
FOR_MODELS(MdLogin, !model.isNet());

TEST_P(MdLogin, ALogoutThatTheCardRefusedIsReportedAndCanBeRepeated) {
  ASSERT_OK(login());
  ASSERT_OK(provider().putFile(kSecretFile, "for the user", UserReadWriteAc));
  mdCard().rewriteAnswers([](const sim::Command& command, sim::Answer& answer) {
    // The mask drops the lowest bit, so both 0x20 and 0x21 match: the two forms of VERIFY. With P1
    // = 0xFF the command asks the card to end a login, so logins themselves are not disturbed.
    if (command.p1 == 0xFF && (command.ins & 0xFE) == 0x20) answer.status = 0x6581;
  });
  EXPECT_STATUS(deauthenticate(L"user"), SCARD_F_INTERNAL_ERROR);
  // The card still holds the login, as it refused to end it, but the provider must already treat
  // the user as logged out.
  EXPECT_STATUS(provider().readFile(kSecretFile), SCARD_W_SECURITY_VIOLATION);

  // An empty function takes the rewriting away. The second logout succeeds only if the failed one
  // left the provider able to ask again.
  mdCard().rewriteAnswers({});
  EXPECT_OK(deauthenticate(L"user"));
}

TEST_P(MdLogin, AnExpiredPinCanOnlyBeChanged) {
  mdCard().expirePin(sim::kUser);
  const int tries = card().triesLeft(sim::kUser);
  EXPECT_STATUS(login(), ERROR_PASSWORD_EXPIRED);
  EXPECT_STATUS(provider().makeSessionPin(pin()), ERROR_PASSWORD_EXPIRED);
  // The PIN is the right one. The refusal for its age must neither cost a try nor leave the user
  // logged in on the card.
  EXPECT_EQ(card().triesLeft(sim::kUser), tries);
  EXPECT_FALSE(card().isLoggedIn(sim::kUser));

  ASSERT_OK(provider().changePin(pin(), kNewPin));
  EXPECT_OK(newProvider().login(kNewPin));
}

class SecuredLogin : public PinModelScenario {};
FOR_MODELS(SecuredLogin, model.fullSecureMessaging);

TEST_P(SecuredLogin, OfTheAdministratorEndsOnTheCardWhenItsAnswerFailsItsMac) {
  size_t garbled = 0;
  reader().rewriteAnswers([&](sim::Reader::Exchange& exchange) {
    const sim::Bytes response = sim::fromHex("0C 82 00 31");
    // A command shorter than four bytes never matches, because equal() also compares the lengths.
    // The size check keeps the index below from running under zero.
    if (!std::ranges::equal(exchange.command | std::views::take(4), response) || exchange.answer.size() < 3) return;
    // The last two bytes are the status word, so this flips a bit in the last byte before it. In
    // an answer of 14 bytes that is index 11. The status stays as it was, and only the check of
    // the MAC can notice.
    exchange.answer[exchange.answer.size() - 3] ^= 1;
    ++garbled;
  });
  const auto result = provider().loginAdmin(sim::factoryAdminKey());
  // The hook refers to a local variable and would garble the later login as well, so it is removed
  // as soon as the attempt is over.
  reader().rewriteAnswers(nullptr);
  // Makes sure that exactly one answer was garbled, for otherwise the checks below would say
  // nothing about this case.
  ASSERT_EQ(garbled, 1u);
  EXPECT_FALSE(result.ok());
  // The card had accepted the response before its answer was spoilt. The provider cannot trust the
  // answer, so it has to end a login that may exist.
  EXPECT_FALSE(card().isLoggedIn(sim::kAdmin));
  EXPECT_EQ(claimedRoles(), PIN_SET_NONE);
  EXPECT_OK(login(ROLE_ADMIN));
}

class NetLogin : public PinModelScenario {
 protected:
  // Garbles the answer of each login call after the card has carried it out.
  size_t garbleLogins() {
    reader().rewriteAnswers([this](sim::Reader::Exchange& exchange) {
      // The bytes mark a login call. The hook is armed by them and stays armed over later
      // exchanges, because the answer that counts need not come with the command that carries the
      // mark.
      if (!std::ranges::search(exchange.command, sim::fromHex("51 77")).empty()) armed_ = true;
      const size_t size = exchange.answer.size();
      if (!armed_ || size < 6 || exchange.answer[size - 2] != 0x90) return;
      // Cuts out the two bytes in front of the status word. An answer of 10 bytes loses those at
      // index 6 and 7 and still ends in its good status, so the damage shows only when the content
      // is read.
      exchange.answer.erase(exchange.answer.end() - 4, exchange.answer.end() - 2);
      armed_ = false;
      ++garbled_;
    });
    return garbled_;
  }

  // Both fields live in the fixture because the hook uses them after garbleLogins() has returned.
  size_t garbled_ = 0;
  bool armed_ = false;
};
FOR_MODELS(NetLogin, model.isNet());

TEST_P(NetLogin, ThatTheCardAcceptedButAnsweredBadlyEndsOnTheCard) {
  // The session PIN is made before any answer is garbled. The logout after it lets every attempt
  // below start with nobody logged in.
  const sim::Bytes sessionPin = *provider().makeSessionPin(pin());
  ASSERT_OK(provider().logout());
  const std::function<sim::ResultCode()> logins[] = {
      [&] { return login().status; },
      [&] { return provider().login(sessionPin, ROLE_USER, CARD_AUTHENTICATE_SESSION_PIN).status; },
      [&] { return login(ROLE_ADMIN).status; },
  };
  for (const auto& attempt : logins) {
    SCOPED_TRACE(&attempt - logins);
    // The count runs on over all three attempts, so each one is compared with its own start.
    const size_t before = garbled_;
    garbleLogins();
    const sim::ResultCode result = attempt();
    // Taken off before the checks, so that nothing they send is garbled. The next round installs
    // the hook again.
    reader().rewriteAnswers(nullptr);
    ASSERT_GT(garbled_, before);
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(isAnybodyLoggedIn());
    EXPECT_EQ(claimedRoles(), PIN_SET_NONE);
  }
}

class FirstLogin : public PinModelScenario {};
FOR_MODELS(FirstLogin, hasPinPolicies(model));

TEST_P(FirstLogin, DemandsANewPinWhereTheCardDoes) {
  // The two kinds of card are told in different ways that the PIN must be changed, but the
  // provider has to report the same status for both.
  if (model().isNet()) {
    netRoles().setMustChange(sim::kUser, true);
  } else {
    mdCard().requirePinChange(sim::kUser);
  }
  EXPECT_STATUS(login(), ERROR_PASSWORD_EXPIRED);
  EXPECT_FALSE(card().isLoggedIn(sim::kUser));

  ASSERT_OK(provider().changePin(pin(), kNewPin));
  // The logout makes the next login a real one, which shows that the change has lifted the demand.
  ASSERT_OK(provider().logout());
  EXPECT_OK(provider().login(kNewPin));
}

class SessionPins : public PinModelScenario {};
FOR_MODELS(SessionPins, model.sessionPins);

TEST_P(SessionPins, StandInForThePinAfterAReset) {
  const sim::Bytes sessionPin = *provider().makeSessionPin(pin());
  // The session PIN has to outlive both this logout and the reset below. The write after the login
  // shows that it opens the role as the PIN itself would.
  ASSERT_OK(provider().logout());
  EXPECT_FALSE(card().isLoggedIn(sim::kUser));

  reader().resetCard();
  ASSERT_OK(provider().login(sessionPin, ROLE_USER, CARD_AUTHENTICATE_SESSION_PIN));
  EXPECT_OK(provider().putFile(kSecretFile, "for the user", UserReadWriteAc));
  EXPECT_OK(provider().logout());
  EXPECT_FALSE(card().isLoggedIn(sim::kUser));
}

class MdSessionPins : public PinModelScenario {};

// The first byte of a GET DATA that asks for a PIN's information, and not for the card's key or a key's data.
constexpr uint8_t kPinInformationTemplate = 0xA0;
FOR_MODELS(MdSessionPins, model.sessionPins && !model.isNet());

// Some cards answer the status query of a blocked PIN with "no current file" or "reference data unusable". The PIN
// information is withheld here, so that the query is all that tells the tries.
TEST_P(MdSessionPins, AreRefusedAsBlockedWhereverTheStatusQuerySaysSo) {
  const sim::Bytes sessionPin = *provider().makeSessionPin(pin());
  ASSERT_OK(provider().logout());
  // Both status words have to lead to the same refusal, so each is put through the whole sequence.
  for (const sim::StatusWord blocked : {sim::sw::kNoCurrentFile, sim::sw::kReferenceUnusable}) {
    SCOPED_TRACE(blocked);
    // The status is captured by value because the hook stays installed after the loop variable is
    // gone, until it is removed behind the loop.
    mdCard().rewriteAnswers([=](const sim::Command& command, sim::Answer& answer) {
      const bool isVerify = command.ins == sim::md::ins::kVerify || command.ins == sim::md::ins::kVerifyOdd;
      // A VERIFY without data asks only for the status. One that carries a PIN keeps the card's
      // own answer, so the real check of a PIN is not affected.
      if (isVerify && command.p1 == 0x00 && command.data.empty()) answer.status = blocked;
      const bool asksPinInformation = command.ins == sim::md::ins::kGetDataOdd && !command.data.empty() &&
                                      command.data.front() == kPinInformationTemplate;
      // The whole answer is replaced, not just its status, so that no data is left from which the
      // tries could be read.
      if (asksPinInformation) answer = {.status = sim::sw::kReferenceNotFound};
    });
    // The card itself still has tries left. The 0 comes from the altered answer to the status
    // query.
    EXPECT_EQ(provider().login(kWrongPin).value, 0U);
    EXPECT_STATUS(provider().login(sessionPin, ROLE_USER, CARD_AUTHENTICATE_SESSION_PIN), SCARD_W_CHV_BLOCKED);
    EXPECT_FALSE(card().isLoggedIn(sim::kUser));
    EXPECT_EQ(claimedRoles(), PIN_SET_NONE);
  }
  mdCard().rewriteAnswers({});
  // The same session PIN passes once the answers are genuine again, so the refusals in the loop
  // came from the status query and not from the PIN.
  EXPECT_OK(provider().login(sessionPin, ROLE_USER, CARD_AUTHENTICATE_SESSION_PIN));
}

TEST_P(SessionPins, CostOneTryWhenWrongAndEndWithTheBlockedPin) {
  const int limit = card().triesLeft(sim::kUser);
  sim::Bytes sessionPin = *provider().makeSessionPin(pin());
  EXPECT_STATUS(provider().makeSessionPin(kWrongPin), SCARD_W_WRONG_CHV);
  EXPECT_EQ(card().triesLeft(sim::kUser), limit - 1);

  // One flipped bit makes the session PIN wrong. It shares the counter of the real PIN: with a
  // limit of 5, the wrong PIN above leaves 4 and this one leaves 3.
  sessionPin[0] ^= 1;
  const auto refused = provider().login(sessionPin, ROLE_USER, CARD_AUTHENTICATE_SESSION_PIN);
  EXPECT_STATUS(refused, SCARD_W_WRONG_CHV);
  EXPECT_EQ(refused.value, static_cast<DWORD>(limit - 2));
  EXPECT_EQ(card().triesLeft(sim::kUser), limit - 2);

  block();
  // The same flip a second time restores the valid session PIN, so the refusal that follows is due
  // to the block alone.
  sessionPin[0] ^= 1;
  EXPECT_STATUS(provider().login(sessionPin, ROLE_USER, CARD_AUTHENTICATE_SESSION_PIN), SCARD_W_CHV_BLOCKED);
  EXPECT_STATUS(provider().makeSessionPin(pin()), SCARD_W_CHV_BLOCKED);
  // Session PINs are not offered for the administrator, and this is told by a status of its own
  // even while the user's PIN is blocked.
  EXPECT_STATUS(provider().makeSessionPin(pin(), ROLE_ADMIN), SCARD_E_UNSUPPORTED_FEATURE);
}

class GuardedPins : public PinModelScenario {};
FOR_MODELS(GuardedPins, model.pinsNeedSecureMessaging);

TEST_P(GuardedPins, NeverCrossTheWireInTheClear) {
  // The four operations carry kNewPin as a PIN to set, to check, to trade for a session PIN and to
  // replace, so it is the one to look for on the wire.
  ASSERT_OK(provider().unblockAsAdmin(sim::factoryAdminKey(), kNewPin));
  ASSERT_OK(provider().login(kNewPin));
  ASSERT_OK(provider().makeSessionPin(kNewPin));
  ASSERT_OK(provider().changePin(kNewPin, "1948205"));
  for (const sim::Reader::Exchange& exchange : reader().commands()) {
    // An empty result of the search means that the bytes do not occur in the command.
    EXPECT_TRUE(std::ranges::search(exchange.command, bytesOf(kNewPin)).empty());
  }
}

using Logins = PinScenario;

// A signature logs the virtual card's user in again with the session PIN that the first login left. When the card
// takes it but the answer is lost on the way, that login ends on the card.
TEST_F(Logins, OfTheVirtualCardFromItsSessionPinEndOnTheCardWhenTheAnswerIsLost) {
  useModel("virtual");
  constexpr sim::KeySlot kKey{0, AT_SIGNATURE};
  ASSERT_OK(login());
  ASSERT_OK(provider().generateKey(kKey, 2048));
  mdCard().selectAnotherApplet();  // as another program would, which ends the login
  // The provider has not been told of this. It learns only while signing that it has to log in
  // again.
  ASSERT_FALSE(card().isLoggedIn(sim::kUser));

  size_t lost = 0;
  mdCard().rewriteAnswers([&](const sim::Command& command, sim::Answer& answer) {
    const bool sessionPin = command.ins == sim::md::ins::kVerifyOdd && command.p1 == 0xFE;
    // The answer is changed only after the card has accepted the session PIN. The card is then
    // logged in while the provider reads a failure.
    if (sessionPin && answer.status == sim::sw::kOk && card().isLoggedIn(sim::kUser)) {
      answer = {.status = sim::sw::kConditionsNotSatisfied};
      ++lost;
    }
  });
  EXPECT_FALSE(provider().sign(kKey, sim::Hash::kSha256, sim::Bytes(32)).ok());
  // Exactly one accepted login was hidden, so the provider did not simply send the session PIN
  // again.
  EXPECT_EQ(lost, 1U);
  // The provider has to log out on the card although the answer told it that the login had failed.
  EXPECT_FALSE(card().isLoggedIn(sim::kUser));
  EXPECT_EQ(claimedRoles(), PIN_SET_NONE);
}

TEST_F(Logins, OfARoleWithoutAPinAskForNone) {
  mdCard().setPinType(sim::kSigner, sim::md::PinType::kNone);
  EXPECT_OK(provider().login({}, sim::kSigner));
  // An empty PIN is good only for a role that has none. For the user it counts as wrong but costs
  // no try, as the count below shows.
  EXPECT_STATUS(provider().login({}, ROLE_USER), SCARD_W_WRONG_CHV);
  EXPECT_EQ(card().triesLeft(sim::kUser), 5);
  EXPECT_OK(provider().logout(sim::kSigner));
}

TEST_F(Logins, WithBadArgumentsNeverReachAPin) {
  useModel("cc");
  const std::string good(pin());
  // The name is compared exactly, so "User" is not "user". The next call shows that the
  // administrator cannot be logged in with a PIN here.
  EXPECT_STATUS(authenticatePin(L"User", good), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(authenticatePin(L"admin", good), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(authenticatePin(L"user", {}), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(provider().login(good, ROLE_USER, 0x1), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(provider().login(good, ROLE_USER, CARD_AUTHENTICATE_GENERATE_SESSION_PIN), SCARD_E_INVALID_PARAMETER);
  // None of these numbers is a role on this card. 5 is one on the card that the test of "PIN to
  // Process" uses.
  for (const PIN_ID role : {0u, 5u, 8u, 0xFFFFFFFFu}) {
    EXPECT_STATUS(provider().login(good, role), SCARD_E_INVALID_PARAMETER) << role;
    EXPECT_STATUS(provider().changePin(good, kNewPin, role), SCARD_E_INVALID_PARAMETER) << role;
  }
  EXPECT_STATUS(provider().login(good, 8, CARD_AUTHENTICATE_SESSION_PIN), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(provider().makeSessionPin(good, 0), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(deauthenticate(L"nobody"), SCARD_E_INVALID_PARAMETER);
  // 0x100 is bit 8, the set that holds only the unknown role 8. The empty set below is refused as
  // well and does not mean everybody.
  EXPECT_STATUS(provider().call(&CARD_DATA::pfnCardDeauthenticateEx, 0x100, 0), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(provider().call(&CARD_DATA::pfnCardDeauthenticateEx, 0, 0), SCARD_E_INVALID_PARAMETER);

  EXPECT_FALSE(isAnybodyLoggedIn());
  EXPECT_EQ(card().triesLeft(sim::kUser), 5);
}

TEST_F(Logins, AreForThePinToProcessOnce) {
  // The property decides which role the next call for "user" is meant for, so that the older
  // entries can reach the other PINs.
  const auto choose = [this](DWORD role) { return provider().setProperty(L"PIN to Process", sim::Input::of(role)); };
  ASSERT_OK(choose(5));
  ASSERT_OK(authenticatePin(L"user", pin(5)));
  EXPECT_EQ(claimedRoles(), CREATE_PIN_SET(5));

  ASSERT_OK(choose(6));
  ASSERT_OK(changeAuthenticator(L"user", pin(6), kNewPin));
  EXPECT_EQ(card().secret(6), bytesOf(kNewPin));

  // The choice of 6 was used up by the change, and this one is refused. The name "user" therefore
  // means the user again in the next call.
  EXPECT_STATUS(choose(9), SCARD_E_INVALID_PARAMETER);
  EXPECT_OK(authenticatePin(L"user", pin()));
  EXPECT_TRUE(card().isLoggedIn(sim::kUser));
}

TEST_F(Logins, OfASingleSignOnPinOutliveTheLogout) {
  useModel("plus");
  // Only the user's PIN gets the policy. The administrator goes through the same steps and shows
  // that other logouts still take effect.
  mdCard().setPinPolicy(sim::kUser, {.singleSignOn = true});
  ASSERT_OK(login());
  ASSERT_OK(login(ROLE_ADMIN));
  EXPECT_OK(deauthenticate(L"user"));
  EXPECT_OK(deauthenticate(L"admin"));
  // The logout reported success although the card keeps the user logged in, which is what the
  // policy asks for.
  EXPECT_TRUE(card().isLoggedIn(sim::kUser));
  EXPECT_FALSE(card().isLoggedIn(sim::kAdmin));
}

TEST_F(Logins, OfThePlatformsTestToolTellAPinFromItsPadding) {
  // The behaviour depends on the name of the running program, so the checks below are meant for
  // the run under that name and the first process stops here.
  if (ranAgainAs("cmck.exe")) return;
  useModel("cc");
  // The extra zero byte looks like padding but was given as part of the PIN. It is refused as
  // wrong, and the count below shows that the card was not made to spend a try on it.
  EXPECT_STATUS(provider().login(sim::join({bytesOf(pin()), sim::Bytes{0}})), SCARD_W_WRONG_CHV);
  EXPECT_STATUS(provider().login({}), SCARD_E_INVALID_PARAMETER);
  EXPECT_EQ(card().triesLeft(sim::kUser), 5);
  EXPECT_OK(login());
}

// A global, because recordEvent is passed as a plain function and has no other place to put what
// it sees.
std::vector<DWORD> reportedEvents;

// It has the signature of ReportEventA, whose place it takes. Only the event's id is kept, and
// TRUE tells the caller that the event was written.
BOOL WINAPI recordEvent(HANDLE, WORD, WORD, DWORD id, PSID, WORD, DWORD, const void*, void*) {
  reportedEvents.push_back(id);
  return TRUE;
}

TEST_F(Logins, AndChangesGoToTheEventLog) {
  sandbox.set("General", "EnableLogEvents", 1);
  // With no tries left the first login below is refused as blocked, and the unblock after it has
  // something to do.
  mdCard().setTriesLeft(sim::kUser, 0);
  // The object has to exist before the first call and stay alive to the last one, for events are
  // recorded only while the replacement is in place.
  const ImportReplacement eventLog(library(), "ReportEventA", recordEvent);
  login();
  provider().unblockAsAdmin(sim::factoryAdminKey(), kNewPin);
  provider().login(kNewPin);
  provider().changePin(kNewPin, pin());
  login(ROLE_ADMIN);
  provider().changeAdminKey(sim::factoryAdminKey(), otherAdminKey());
  // Both the ids and their order are checked. The six calls above give six events, and one more or
  // one less would fail the test.
  EXPECT_THAT(reportedEvents,
              testing::ElementsAre(0x40000101, 0x40000103, 0x40000100, 0x40000102, 0x40000109, 0x4000010A));
}

TEST_F(Logins, WaitForTheCardsActivation) {
  useModel("plus");
  mdCard().requireActivation();
  EXPECT_FALSE(connect().acquire().ok());
  // A failed acquire alone could have many causes. The card's log has to show as well that a
  // command with this P2 arrived.
  EXPECT_TRUE(std::ranges::any_of(mdCard().log(), [](const auto& entry) { return entry.command.p2 == 0x11; }));
}

}  // namespace
}  // namespace support
