// A role changes its own PIN.
#include "tests/scenarios/pins/pin_scenario.h"
#include "tests/support/trace_decoder.h"

namespace support {
namespace {

class Change : public PinModelScenario {};
FOR_EVERY_MODEL(Change);

TEST_P(Change, ReplacesThePinOfEachRole) {
  for (const PIN_ID role : typedRoles()) {
    SCOPED_TRACE(role);
    ASSERT_OK(provider().changePin(pin(role), kNewPin, role));
    EXPECT_EQ(card().secret(role), bytesOf(kNewPin));
    // Whether a change leaves the role logged in is left open. The provider's claim just has to
    // agree with the card.
    EXPECT_EQ(card().isLoggedIn(role), IS_PIN_SET(claimedRoles(), role));

    ASSERT_OK(provider().logout(role));
    EXPECT_FALSE(card().isLoggedIn(role));
    EXPECT_STATUS(login(role), SCARD_W_WRONG_CHV);
    EXPECT_OK(provider().login(kNewPin, role));
    ASSERT_OK(provider().logout(role));
  }
  // Sixteen characters fill the PIN's field completely, so this is a new PIN that leaves no room
  // for padding.
  EXPECT_OK(changeAuthenticator(L"user", kNewPin, "sixteen-letters!"));
  EXPECT_EQ(card().secret(sim::kUser), bytesOf("sixteen-letters!"));
  EXPECT_OK(provider().putFile(kSecretFile, "the user is logged in", UserReadWriteAc));
}

TEST_P(Change, WithAWrongPinCostsOneTry) {
  for (const PIN_ID role : typedRoles()) {
    SCOPED_TRACE(role);
    const int limit = card().triesLeft(role);
    // The role is logged in first, so that the empty set of claimed roles below shows that the
    // refused change ended the login.
    ASSERT_OK(login(role));
    const auto refused = provider().changePin(kWrongPin, kNewPin, role);
    EXPECT_STATUS(refused, SCARD_W_WRONG_CHV);
    EXPECT_EQ(refused.value, static_cast<DWORD>(limit - 1));
    EXPECT_EQ(card().triesLeft(role), limit - 1);
    EXPECT_EQ(claimedRoles(), PIN_SET_NONE);

    block(role);
    // The old PIN given here is the right one. The status has to name the block, and not call the
    // PIN wrong.
    EXPECT_STATUS(provider().changePin(pin(role), kNewPin, role), SCARD_W_CHV_BLOCKED);
    EXPECT_EQ(card().secret(role), bytesOf(pin(role)));
  }
}

TEST_P(Change, SetsTheTryLimitWhereTheCardCan) {
  // Only plus cards that are not virtual and .NET cards of major version 7 take a limit of 9. The
  // others refuse the whole request and keep their 5 tries.
  const bool can = (model().isPlus() && !model().isVirtual) || (model().isNet() && model().version.major == 7);
  const sim::ResultCode result = changeAuthenticator(L"user", pin(), kNewPin, CARD_AUTHENTICATE_PIN_PIN, 9);
  EXPECT_STATUS(result, can ? ERROR_SUCCESS : SCARD_E_INVALID_PARAMETER);
  EXPECT_EQ(card().triesLeft(sim::kUser), can ? 9 : 5);
  if (!can) return;

  ASSERT_OK(unblockPin(sim::responseTo(originalChallenge(), sim::factoryAdminKey()), "1948205", 4));
  // The unblock set the limit to 4, so one wrong PIN leaves 3.
  EXPECT_EQ(provider().login(kWrongPin).value, 3u);
}

TEST_P(Change, WithAnOverlongOldPinLeavesThePinAlone) {
  sim::Bytes overlong = bytesOf(pin());
  // Resizing fills up with zero bytes, so the first 16 bytes are the right PIN with its padding. A
  // card that got all 17 would accept the old PIN and take the last byte as part of the new one.
  overlong.resize(16);
  overlong.push_back('7');  // where the new PIN's field would begin
  EXPECT_FALSE(provider().changePin(overlong, kNewPin).ok());
  EXPECT_EQ(card().secret(sim::kUser), bytesOf(pin()));
}

class MdChange : public PinModelScenario {};
FOR_MODELS(MdChange, !model.isNet());

// The card has the new PIN once it has answered the change, whatever becomes of what is written after it.
TEST_P(MdChange, ThatTheCardHasMadeIsDoneThoughItsValidityCannotBeWritten) {
  switchTracingOn(sandbox);
  // Only the validity file becomes unwritable. The change itself still goes through, which gives a
  // failure after the card has already taken the PIN.
  mdCard().setWriters(sim::md::file::kPinValidity, sim::md::condition::kNever);
  const sim::Bytes periods = *mdCard().file(sim::md::file::kPinValidity);
  const int limit = card().triesLeft(sim::kUser);
  ASSERT_OK(provider().changePin(pin(), kNewPin));
  EXPECT_EQ(card().secret(sim::kUser), bytesOf(kNewPin));
  // The change reports success, so the trace is the place where the failed write can be seen.
  EXPECT_TRUE(readTraces(sandbox).has("Validity start time of the new PIN not written"));

  // The PIN that is kept for the next operation is the new one.
  EXPECT_OK(provider().putFile(kSecretFile, "the user is logged in", UserReadWriteAc));
  // Had the old PIN been kept, the write above would have offered it to the card and cost a try.
  EXPECT_EQ(card().triesLeft(sim::kUser), limit);
  EXPECT_OK(newProvider().login(kNewPin));

  // So with an unblock.
  ASSERT_OK(provider().unblockAsAdmin(sim::factoryAdminKey(), "1948205"));
  EXPECT_EQ(card().secret(sim::kUser), bytesOf("1948205"));
  EXPECT_EQ(mdCard().file(sim::md::file::kPinValidity), periods);
  EXPECT_OK(newProvider().login("1948205"));
}

class Policy : public PinModelScenario {};
FOR_MODELS(Policy, hasPinPolicies(model));

TEST_P(Policy, RefusesANewPinAndKeepsTheOld) {
  constexpr uint8_t kDigits = 0x01;
  // Each case below breaks one rule: "73059" has 5 characters where 6 are needed, "73059a" has a
  // letter where only digits are allowed, and "912345" holds the run 12345, which is longer than
  // 3.
  setRules(ROLE_USER, {.minLength = 6, .allowedClasses = kDigits, .maxSequence = 3});
  const int limit = card().triesLeft(sim::kUser);
  const struct {
    const char* pin;
    // The status expected from a change by the user. An unblock answers ERROR_PASSWORD_RESTRICTION
    // in every case, whichever rule is broken.
    sim::ResultCode changed;
  } kCases[] = {
      {"73059", SCARD_E_INVALID_PARAMETER},
      {"73059a", SCARD_E_INVALID_PARAMETER},
      {"912345", ERROR_PASSWORD_RESTRICTION},
  };
  for (const auto& [newPin, changed] : kCases) {
    SCOPED_TRACE(newPin);
    EXPECT_STATUS(provider().changePin(pin(), newPin), changed);
    EXPECT_STATUS(provider().unblockAsAdmin(sim::factoryAdminKey(), newPin), ERROR_PASSWORD_RESTRICTION);
  }
  EXPECT_EQ(card().secret(sim::kUser), bytesOf(pin()));
  // Six refusals have gone by, three of them with the right old PIN, and none may have cost a try.
  EXPECT_EQ(card().triesLeft(sim::kUser), limit);
  EXPECT_OK(provider().changePin(pin(), kNewPin));
}

// The administrator switches the history off and on again, which must not cost the card its challenge.
TEST_P(Policy, WithAHistoryLetsTheAdministratorUnblock) {
  setRules(ROLE_USER, {.history = 3});
  ASSERT_OK(provider().unblockAsAdmin(sim::factoryAdminKey(), kNewPin));
  EXPECT_EQ(card().secret(sim::kUser), bytesOf(kNewPin));
}

class History : public PinModelScenario {};
FOR_MODELS(History, !model.isNet());

TEST_P(History, BindsTheUserButNotTheAdministrator) {
  setRules(ROLE_USER, {.history = 3});
  // A copy from before the unblock. The administrator may set a PIN that the history forbids the
  // user, but the policy file has to come out of it unchanged.
  const auto policies = mdCard().file(sim::md::file::kPinPolicies);
  ASSERT_OK(provider().changePin(pin(), kNewPin));
  EXPECT_STATUS(provider().changePin(kNewPin, pin()), ERROR_PASSWORD_RESTRICTION);
  EXPECT_OK(provider().login(kNewPin));

  // This is the PIN that was just refused to the user, so its success shows that the history was
  // not applied.
  EXPECT_OK(provider().unblockAsAdmin(sim::factoryAdminKey(), pin()));
  EXPECT_EQ(mdCard().file(sim::md::file::kPinPolicies), policies);
}

}  // namespace
}  // namespace support
