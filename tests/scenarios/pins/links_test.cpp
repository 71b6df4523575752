// A Common Criteria card whose signer shares the user's PIN, and whose PUK comes from the administrator key.
#include "tests/scenarios/pins/pin_scenario.h"

namespace support {
namespace {

class Links : public PinScenario {
 protected:
  // linkPins() works on the card that mdCard() returns at that moment, so it comes after the model
  // is chosen, and again after every swap in insertLinkedCard().
  Links() {
    useModel("cc");
    mdCard().linkPins();
  }

  void insertLinkedCard() {
    swapCard();
    mdCard().linkPins();
  }

  // Takes one PIN for both roles, because a linked card on which the two differ is in a broken
  // state.
  void expectBothPins(std::string_view pin) {
    EXPECT_EQ(card().secret(sim::kUser), bytesOf(pin));
    EXPECT_EQ(card().secret(sim::kSigner), bytesOf(pin));
  }
};

TEST_F(Links, LogBothRolesInAndOutTogether) {
  ASSERT_OK(login());
  EXPECT_TRUE(card().isLoggedIn(sim::kSigner));
  ASSERT_OK(provider().logout());
  EXPECT_FALSE(isAnybodyLoggedIn());
  EXPECT_EQ(claimedRoles(), PIN_SET_NONE);

  // The signer cannot log in alone, even with the right PIN, and the attempt costs nothing. The
  // counts below show it: the one wrong PIN takes the user from 5 to 4 and the signer from 3 to 2.
  EXPECT_FALSE(provider().login(pin(), sim::kSigner).ok());
  EXPECT_STATUS(provider().login(kWrongPin), SCARD_W_WRONG_CHV);
  EXPECT_EQ(card().triesLeft(sim::kUser), 4);
  EXPECT_EQ(card().triesLeft(sim::kSigner), 2);
}

// Other software has given the user a PIN of its own, so that the signer's login passes and the user's does not.
TEST_F(Links, ThatLogInOnlyInPartLeaveNeitherRoleLoggedInNorKept) {
  ASSERT_OK(login());
  ASSERT_OK(provider().putFile(kSecretFile, "for the user", UserReadWriteAc));
  ASSERT_OK(provider().logout());
  mdCard().setSecret(sim::kUser, bytesOf(kNewPin));

  const auto refused = login();
  EXPECT_STATUS(refused, SCARD_W_WRONG_CHV);
  // Only the user's part failed, so the tries reported are the user's and not the signer's.
  EXPECT_EQ(refused.value, static_cast<DWORD>(card().triesLeft(sim::kUser)));
  EXPECT_FALSE(isAnybodyLoggedIn());
  EXPECT_EQ(claimedRoles(), PIN_SET_NONE);

  const int signerTries = card().triesLeft(sim::kSigner);
  // A PIN kept from the failed login would be tried again here. It would pass for the signer and
  // leave that role open, which the last check rules out.
  EXPECT_STATUS(provider().readFile(kSecretFile), SCARD_W_SECURITY_VIOLATION);
  EXPECT_EQ(card().triesLeft(sim::kSigner), signerTries);
  EXPECT_FALSE(isAnybodyLoggedIn());
}

TEST_F(Links, ChangeBothPins) {
  // The links file is compared as a whole afterwards, so a change that alters it on the way has to
  // put it back exactly.
  const auto links = mdCard().file(sim::md::file::kPinLinks);
  EXPECT_STATUS(provider().changePin(kWrongPin, kNewPin), SCARD_W_WRONG_CHV);
  EXPECT_EQ(card().triesLeft(sim::kUser), 4);

  ASSERT_OK(provider().changePin(pin(), kNewPin));
  expectBothPins(kNewPin);
  EXPECT_EQ(mdCard().file(sim::md::file::kPinLinks), links);
  EXPECT_OK(newProvider().login(kNewPin));
}

TEST_F(Links, StayWholeWhenTheCardRefusesTheNewPin) {
  // Only the signer gets a history, so the card refuses the old PIN for one role and not for the
  // other. Both must still end up with the same PIN.
  setRules(sim::kSigner, {.history = 3});
  ASSERT_OK(provider().changePin(pin(), kNewPin));
  EXPECT_STATUS(provider().changePin(kNewPin, pin()), ERROR_PASSWORD_RESTRICTION);
  expectBothPins(kNewPin);
  EXPECT_OK(provider().login(kNewPin));
}

TEST_F(Links, AreRepairedWhereverTheChangeWasCutOff) {
  size_t cutsBetweenThePins = 0;
  // The cut moves one command further each round, on a fresh linked card. The loop ends when the
  // change finishes before the cut is reached, which is when cancelInterruption() finds it still
  // pending.
  for (size_t cut = 1;; ++cut) {
    SCOPED_TRACE(cut);
    insertLinkedCard();
    ASSERT_OK(login());
    // The card has carried out the command but the provider does not see the answer, so the
    // provider cannot know from the failure whether the PIN was set.
    reader().interruptAt(cut, sim::Reader::Mishap::kPulled, sim::Reader::Moment::kAfterTheCardRanIt);
    provider().changePin(pin(), kNewPin);
    if (reader().cancelInterruption()) break;
    reader().reinsert();

    if (card().secret(sim::kUser) != card().secret(sim::kSigner)) {
      ++cutsBetweenThePins;
      // Either PIN would be wrong for one of the two roles.
      EXPECT_STATUS(login(), SCARD_F_INTERNAL_ERROR);
      EXPECT_STATUS(provider().login(kNewPin), SCARD_F_INTERNAL_ERROR);
      // Both logins above are refused without offering a PIN to the card, so the signer still has
      // all 3 tries.
      EXPECT_EQ(card().triesLeft(sim::kSigner), 3);
    }
    // The person tries again. Only a change that had been finished refuses the old PIN.
    if (!provider().changePin(pin(), kNewPin).ok()) {
      // The old PIN was offered to the card and was wrong, which took the user from 5 tries to 4.
      EXPECT_EQ(card().triesLeft(sim::kUser), 4);
    }
    expectBothPins(kNewPin);
    ASSERT_OK(provider().login(kNewPin));
  }
  // Without this the test could pass although no cut ever fell between the two PINs, the case it
  // is about.
  EXPECT_GT(cutsBetweenThePins, 0u);
}

TEST_F(Links, DeriveANewPukFromANewAdministratorKey) {
  const sim::Bytes firstPuk = card().secret(sim::kPukHolder);
  ASSERT_OK(changeAuthenticator(L"admin", sim::factoryAdminKey(), otherAdminKey()));
  EXPECT_EQ(card().secret(sim::kAdmin), otherAdminKey());

  // The card's own derivation is the second opinion.
  sim::md::MdCard twin = mdCard();
  // The twin is a copy that already holds the new administrator key. Linking it again makes it
  // derive the PUK from that key, and the card under test is not touched.
  twin.linkPins();
  EXPECT_EQ(card().secret(sim::kPukHolder), twin.secret(sim::kPukHolder));
  EXPECT_NE(card().secret(sim::kPukHolder), firstPuk);

  // The factory key goes with the factory PUK, and no other key passes for it.
  ASSERT_OK(changeAuthenticator(L"admin", otherAdminKey(), sim::factoryAdminKey()));
  EXPECT_EQ(card().secret(sim::kPukHolder), bytesOf("518274"));
  // The card holds the factory key again, so the key that was valid a moment ago must now be
  // refused.
  EXPECT_STATUS(changeAuthenticator(L"admin", otherAdminKey(), otherAdminKey()), SCARD_W_WRONG_CHV);
  EXPECT_OK(changeAuthenticator(L"admin", sim::factoryAdminKey(), otherAdminKey()));
}

TEST_F(Links, TakeTheFactoryValuesFromTheSettings) {
  sandbox.set("Credentials", "DefaultAdminKey", otherAdminKey());
  sandbox.set("Credentials", "DefaultPuk", bytesOf("24681357"));
  // The new key equals the one the settings name as the default, so the card gets the PUK from the
  // settings and not a derived one.
  ASSERT_OK(changeAuthenticator(L"admin", sim::factoryAdminKey(), otherAdminKey()));
  EXPECT_EQ(card().secret(sim::kPukHolder), bytesOf("24681357"));
}

TEST_F(Links, RefuseWhatWouldChangeOneRoleAlone) {
  const sim::Bytes puk = card().secret(sim::kPukHolder);
  // Each of these three calls would change one half of a linked pair: the key without its PUK, the
  // user's PIN without the signer's, and the signer's without the user's.
  EXPECT_FALSE(provider().changeAdminKey(sim::factoryAdminKey(), otherAdminKey()).ok());
  EXPECT_STATUS(provider().unblockAsAdmin(sim::factoryAdminKey(), kNewPin), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(provider().unblockWithPuk(sim::kPukHolder, puk, kNewPin, sim::kSigner), SCARD_E_INVALID_PARAMETER);
  EXPECT_EQ(card().secret(sim::kAdmin), bytesOf(sim::factoryAdminKey()));
  expectBothPins(pin());
}

TEST_F(Links, ThatNameNoRoleGetAStatus) {
  // The offset of a byte in the links file that names a role. The value written there below
  // belongs to none, and login, change and logout each have to return an error.
  constexpr size_t kFirstTargetRole = 6;
  sim::Bytes links = *mdCard().file(sim::md::file::kPinLinks);
  links[kFirstTargetRole] = 0x83;
  mdCard().setFile(sim::md::file::kPinLinks, links);
  EXPECT_STATUS(login(), ERROR_INVALID_DATA);
  EXPECT_FALSE(provider().changePin(pin(), kNewPin).ok());
  EXPECT_FALSE(provider().logout().ok());
}

}  // namespace
}  // namespace support
