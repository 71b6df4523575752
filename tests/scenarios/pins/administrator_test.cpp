// The administrator logs in, changes its key and unblocks PINs; a PUK unblocks the signer's.
#include <openssl/evp.h>

#include <algorithm>

#include "tests/scenarios/pins/pin_scenario.h"

namespace support {
namespace {

// reportedTries() is what a refusal should hand back: kNoCount for models with a major version
// below 4, otherwise the card's own counter. It reads the counter when called, so call it after
// the refusal it is compared with.
class Administrator : public PinModelScenario {
 protected:
  // The oldest applet does not tell.
  DWORD reportedTries() { return model().version.major < 4 ? kNoCount : card().triesLeft(sim::kAdmin); }
};
FOR_EVERY_MODEL(Administrator);

// The file with AdminReadWriteAc proves the login by its effect: it can be read while the
// administrator is logged in, not after the logout, and again after the second way of logging in.
TEST_P(Administrator, LogsInByResponseThroughBothEntries) {
  ASSERT_OK(login(ROLE_ADMIN));
  EXPECT_OK(provider().putFile("mscp/staff", "for the administrator", AdminReadWriteAc));
  ASSERT_OK(deauthenticate(L"admin"));
  EXPECT_FALSE(card().isLoggedIn(sim::kAdmin));
  EXPECT_STATUS(provider().readFile("mscp/staff"), SCARD_W_SECURITY_VIOLATION);

  // The user logs in first, so the response is given on a card where another role is already open.
  // The logout as "anonymous" below then has to end both logins.
  ASSERT_OK(login());
  ASSERT_OK(authenticateChallenge(sim::responseTo(originalChallenge(), sim::factoryAdminKey())));
  EXPECT_OK(provider().readFile("mscp/staff"));
  ASSERT_OK(deauthenticate(L"anonymous"));
  EXPECT_FALSE(isAnybodyLoggedIn());
}

// expectOneTry lowers left each time it runs, so the calls build on each other. With 5 tries at
// the start, the three calls expect 4, 3 and 2. A wrong response costs a try whether it comes with
// a login, an unblock or a key change.
TEST_P(Administrator, PaysOneTryForEachWrongResponse) {
  int left = card().triesLeft(sim::kAdmin);
  const auto expectOneTry = [&](const sim::Result<DWORD>& refused) {
    EXPECT_STATUS(refused, SCARD_W_WRONG_CHV);
    EXPECT_EQ(card().triesLeft(sim::kAdmin), --left);
    EXPECT_EQ(refused.value, reportedTries());
  };
  expectOneTry(provider().loginAdmin(otherAdminKey()));
  expectOneTry(provider().unblockAsAdmin(otherAdminKey(), kNewPin));
  expectOneTry(provider().changeAdminKey(otherAdminKey(), otherAdminKey()));
  // The unblock and the key change above both carried a new value, and neither may have reached
  // the card's secrets.
  EXPECT_EQ(card().secret(sim::kUser), bytesOf(pin()));
  EXPECT_EQ(card().secret(sim::kAdmin), bytesOf(sim::factoryAdminKey()));

  while (left-- > 0) provider().loginAdmin(otherAdminKey());
  // The loop above used up whatever was left, so even the right key is refused now. The user's PIN
  // has a counter of its own and still works.
  EXPECT_FALSE(login(ROLE_ADMIN).ok());
  EXPECT_OK(login());
}

TEST_P(Administrator, IsRefusedWithoutACommandUnlessTheChallengeCameJustBefore) {
  // All five entries that take an administrator's response are wrapped to the same signature, so
  // that one loop can put the same demand to each of them.
  const std::function<sim::ResultCode(const sim::Bytes&)> entries[] = {
      [&](const sim::Bytes& response) { return provider().login(response, ROLE_ADMIN).status; },
      [&](const sim::Bytes& response) { return authenticateChallenge(response); },
      [&](const sim::Bytes& response) { return unblockPin(response, kNewPin); },
      [&](const sim::Bytes& response) { return provider().changePin(response, otherAdminKey(), ROLE_ADMIN).status; },
      [&](const sim::Bytes& response) {
        return changeAuthenticator(L"admin", response, otherAdminKey(), CARD_AUTHENTICATE_PIN_CHALLENGE_RESPONSE);
      },
  };
  for (const auto& answer : entries) {
    // The loop variable is a reference into the array, so the subtraction gives the index of the
    // entry, 0 to 4, in a failure message.
    SCOPED_TRACE(&answer - entries);
    const sim::Bytes response = sim::responseTo(originalChallenge(), sim::factoryAdminKey());
    // The response is correct for its challenge. Only this read, which comes between the two,
    // makes it stale.
    ASSERT_OK(provider().readFile("cardid"));
    // Clearing the log after the read leaves only what the answer itself sends. An empty log then
    // shows that the refusal came without asking the card, so no try can have been spent.
    reader().clearLog();
    EXPECT_STATUS(answer(response), SCARD_W_WRONG_CHV);
    EXPECT_TRUE(reader().commands().empty());
  }

  // The original entries do not go with the later challenge.
  EXPECT_STATUS(entries[1](sim::responseTo(*provider().challenge(), sim::factoryAdminKey())), SCARD_W_WRONG_CHV);
  EXPECT_STATUS(entries[2](sim::responseTo(*provider().challenge(), sim::factoryAdminKey())), SCARD_W_WRONG_CHV);
  EXPECT_FALSE(isAnybodyLoggedIn());
}

TEST_P(Administrator, ChangesItsKey) {
  ASSERT_OK(provider().changeAdminKey(sim::factoryAdminKey(), otherAdminKey()));
  EXPECT_EQ(card().secret(sim::kAdmin), otherAdminKey());
  EXPECT_TRUE(card().isLoggedIn(sim::kAdmin));
  // The change leaves the administrator logged in. Without this logout the next login would not
  // show that the new key opens the role by itself.
  ASSERT_OK(provider().logout(ROLE_ADMIN));
  EXPECT_OK(provider().loginAdmin(otherAdminKey()));
}

TEST_P(Administrator, GivesItsKeyInHexadecimalOrAsAPassphrase) {
  const std::string passphrase = "correct horse battery";
  const sim::Bytes salt = sim::fromHex("5d2e8c913b7a46f0e19c2d85a7b3f64e08c1d957e2a6b43f9d0c18e75b2a6f93");
  sim::Bytes stretched(24);
  // The expected key is computed here with OpenSSL, independently of the provider. Another salt,
  // round count or hash would give another key, so these three must agree with what the provider
  // uses.
  PKCS5_PBKDF2_HMAC(passphrase.data(), passphrase.size(), salt.data(), salt.size(), 10003, EVP_sha256(),
                    stretched.size(), stretched.data());

  ASSERT_OK(changeAuthenticator(L"admin", sim::factoryAdminKey(), passphrase));
  EXPECT_EQ(card().secret(sim::kAdmin), stretched);
  // The 48 hexadecimal digits, in mixed case, stand for 24 bytes, the same length as the stretched
  // passphrase. The old key is given as a passphrase, so it has to be stretched again to match.
  ASSERT_OK(changeAuthenticator(L"admin", passphrase, "0123456789ABCDEF23456789abcdef01456789ABCDEF0123"));
  EXPECT_EQ(card().secret(sim::kAdmin), otherAdminKey());

  // Of the next two refusals only the second costs a try. 48 letters x have the length of a key in
  // hexadecimal but are no digits, and are refused as a new key at no cost. The passphrase is no
  // longer the card's key, so it counts as a wrong one.
  const int limit = card().triesLeft(sim::kAdmin);
  EXPECT_STATUS(changeAuthenticator(L"admin", otherAdminKey(), std::string(48, 'x')), ERROR_PASSWORD_RESTRICTION);
  EXPECT_STATUS(changeAuthenticator(L"admin", passphrase, passphrase), SCARD_W_WRONG_CHV);
  EXPECT_EQ(card().triesLeft(sim::kAdmin), limit - 1);
}

TEST_P(Administrator, UnblocksAPinAndLeavesNobodyLoggedIn) {
  // On a static profile the administrator can set the user's PIN but not the signer's, so only the
  // user is tried there.
  for (const PIN_ID role : model().isStaticProfile() ? std::vector{ROLE_USER} : typedRoles()) {
    SCOPED_TRACE(role);
    // The limit is read before the role is blocked, because the unblock has to bring the counter
    // back to it.
    const int limit = card().triesLeft(role);
    block(role);
    ASSERT_OK(provider().unblockAsAdmin(sim::factoryAdminKey(), kNewPin, role));
    EXPECT_FALSE(isAnybodyLoggedIn());
    EXPECT_EQ(claimedRoles(), PIN_SET_NONE);
    EXPECT_EQ(card().triesLeft(role), limit);
    EXPECT_OK(provider().login(kNewPin, role));
    ASSERT_OK(provider().logout(role));
  }
  // This PIN differs from the one set in the loop, so the check of the secret cannot pass on what
  // the loop left behind.
  ASSERT_OK(unblockPin(sim::responseTo(originalChallenge(), sim::factoryAdminKey()), "1948205"));
  EXPECT_EQ(card().secret(sim::kUser), bytesOf("1948205"));
}

class MdAdministrator : public PinModelScenario {};
FOR_MODELS(MdAdministrator, !model.isNet());

// Eight zeros are what logs the administrator out, and a card may well answer them with 9000.
TEST_P(MdAdministrator, IsNotLoggedInByAResponseOfZerosThatTheCardLetsPass) {
  const sim::Bytes zeros(8, 0);
  mdCard().rewriteAnswers([&](const sim::Command& command, sim::Answer& answer) {
    const bool isResponse = command.ins == sim::md::ins::kExternalAuthenticate && command.p1 == 0x00;
    if (isResponse && command.data == zeros) answer.status = sim::sw::kOk;
  });
  // Called for its effect alone. Without a challenge just before, any response would be refused,
  // and the test would pass without trying the zeros.
  originalChallenge();
  EXPECT_STATUS(authenticateChallenge(zeros), SCARD_W_WRONG_CHV);
  EXPECT_EQ(claimedRoles(), PIN_SET_NONE);
}

class NetUnblock : public PinModelScenario {
 protected:
  // The calls that got as far as a method that takes the administrator's response.
  size_t responsesRead() {
    // A call that ends in "no such method" never read the response, so it is left out. The rest of
    // the log is cumulative, which is why the test compares two counts.
    const auto& calls = cardAs<sim::net::NetCard>().calls();
    return static_cast<size_t>(std::ranges::count_if(calls, [](const std::string& call) {
      const bool unblocks = call.starts_with("changeAuthenticatorEx") || call.starts_with("changeReferenceData");
      return unblocks && !call.ends_with("no such method");
    }));
  }
};
FOR_MODELS(NetUnblock, model.isNet());

// A service that refused the response has spent its challenge: the same response again would only cost another try.
TEST_P(NetUnblock, SendsEachResponseOnceByWhicheverMethodTheServiceHas) {
  const struct {
    bool hasNewerMethod;
    const char* newPin;
  } kCases[] = {{true, kNewPin}, {false, "1948205"}};
  // The newer method must be tried first, because the second round removes it from the service for
  // good. The second PIN is a different one, so that the check of the secret shows this round's
  // work.
  for (const auto& [hasNewerMethod, newPin] : kCases) {
    SCOPED_TRACE(hasNewerMethod);
    if (!hasNewerMethod) cardAs<sim::net::NetCard>().service().missingMethods.insert("changeAuthenticatorEx");
    const int left = card().triesLeft(sim::kAdmin);
    const size_t before = responsesRead();
    EXPECT_STATUS(provider().unblockAsAdmin(otherAdminKey(), newPin), SCARD_W_WRONG_CHV);
    // Falling back to the older method is right only when the newer one is missing. Trying both
    // after a refusal would make this 2.
    EXPECT_EQ(responsesRead() - before, 1U);
    EXPECT_EQ(card().triesLeft(sim::kAdmin), left - 1);

    block();
    ASSERT_OK(provider().unblockAsAdmin(sim::factoryAdminKey(), newPin));
    EXPECT_EQ(card().secret(sim::kUser), bytesOf(newPin));
    // The right response gives back the try that the wrong one took, so both rounds start from the
    // same count.
    EXPECT_EQ(card().triesLeft(sim::kAdmin), left);
  }
}

class Puk : public PinModelScenario {
 protected:
  sim::Result<DWORD> unblockSigner(sim::Input puk, sim::Input newPin) {
    return provider().unblockWithPuk(sim::kPukHolder, std::move(puk), std::move(newPin), sim::kSigner);
  }
};
FOR_MODELS(Puk, model.isStaticProfile());

TEST_P(Puk, UnblocksTheSignerAndLeavesNobodyLoggedIn) {
  block(sim::kSigner);
  ASSERT_OK(unblockSigner(pin(sim::kPukHolder), kNewPin));
  EXPECT_FALSE(isAnybodyLoggedIn());
  EXPECT_EQ(claimedRoles(), PIN_SET_NONE);
  EXPECT_OK(provider().login(kNewPin, sim::kSigner));
}

TEST_P(Puk, ThatFailsChangesNothingAndIsNotKept) {
  // The history makes the signer's earlier PIN unacceptable later in this test, once the signer
  // has changed it.
  setRules(sim::kSigner, {.history = 2});
  const int limit = card().triesLeft(sim::kPukHolder);
  const auto refused = unblockSigner(kWrongPin, kNewPin);
  EXPECT_STATUS(refused, SCARD_W_WRONG_CHV);
  EXPECT_EQ(refused.value, static_cast<DWORD>(limit - 1));
  EXPECT_EQ(card().triesLeft(sim::kPukHolder), limit - 1);

  ASSERT_OK(provider().changePin(pin(sim::kSigner), kNewPin, sim::kSigner));
  // The PUK is right here and only the new PIN is refused, so the PUK's holder may have been let
  // in on the way. The next two checks make sure that neither the card nor the provider keeps that
  // login.
  EXPECT_STATUS(unblockSigner(pin(sim::kPukHolder), pin(sim::kSigner)), ERROR_PASSWORD_RESTRICTION);
  EXPECT_FALSE(card().isLoggedIn(sim::kPukHolder));
  EXPECT_FALSE(IS_PIN_SET(claimedRoles(), sim::kPukHolder));

  // The signer's PIN is not the administrator's to set.
  EXPECT_STATUS(provider().unblockAsAdmin(sim::factoryAdminKey(), "1948205", sim::kSigner), SCARD_E_INVALID_PARAMETER);
  EXPECT_EQ(card().secret(sim::kSigner), bytesOf(kNewPin));
}

}  // namespace
}  // namespace support
