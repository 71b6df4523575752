// The results of a prompt, which the entries of the minidriver turn into a plain "not logged in".
#include "ostrel/ui/prompt.h"

#include "ostrel/roles/retries.h"
#include "property/property.h"
#include "sim/md/files.h"
#include "sim/md/md_card.h"
#include "tests/ostrel/bound_token.h"
#include "tests/support/screen.h"

namespace vornik {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Answers the login dialogs for one role from a script. Actions are queued before the login call,
// because the call returns only after its windows have been dealt with.
class PromptLogin : public BoundToken {
 protected:
  PromptLogin() { useModel("cc"); }

  Status promptAnswered(const support::Screen::Action& action) {
    screen.then(action);
    return osr_promptLogin(token(), ROLES_PIN_3);
  }

  support::Screen screen;
};

// The number of tries is read from the card and used up to the last one, so the test does not
// depend on a fixed limit. With three left, the loop runs twice.
TEST_F(PromptLogin, TellsACancelFromAWrongPinFromALockedOne) {
  EXPECT_EQ(promptAnswered(support::typeAndPress("", VK_ESCAPE)), kScardCancelledByUser);

  int retries = 0;
  ASSERT_EQ(osr_getPinRetriesCount(token(), ROLES_PIN_3, RetryCount::kLeft, retries), kOk);
  for (; retries > 1; --retries) {
    // Two windows follow each other here: the first gets the PIN, the second is the message that
    // has to be acknowledged.
    screen.then(support::typeAndConfirm("999999"));
    EXPECT_EQ(promptAnswered(support::acknowledge()), kScardSecurityViolation);
  }
  EXPECT_EQ(promptAnswered(support::typeAndConfirm("999999")), kScardChvBlocked);
  // No PIN is typed this time: a locked PIN leads straight to the message.
  EXPECT_EQ(promptAnswered(support::acknowledge()), kScardChvBlocked);
  EXPECT_EQ(screen.texts().back(), "Non-Repudiation PIN is locked.");
}

// The card goes while the dialog is open, so the PIN is confirmed with nothing left to check it.
// The single text at the end proves that neither a "wrong PIN" message nor a second prompt
// appeared.
TEST_F(PromptLogin, ACardThatIsGoneHasNeitherAWrongPinNorALockedOne) {
  const auto pullAndConfirm = [&](HWND dialog) {
    reader().pull();
    support::typeAndConfirm("999999")(dialog);
  };
  EXPECT_EQ(promptAnswered(pullAndConfirm), kErrCardRemoved);
  forgetRetries(token(), ROLES_PIN_3);
  EXPECT_EQ(osr_promptLogin(token(), ROLES_PIN_3), kErrCardRemoved);
  EXPECT_THAT(screen.texts(), ElementsAre("Enter the Primary Card PIN."));
}

// The PIN typed is the right one, so the error can come only from the missing channel. It must not
// be shown to the user as a wrong PIN, hence the single text.
TEST_F(PromptLogin, APinThatCouldNotGoSafelyIsNoWrongPin) {
  sim::Model withoutChannel = model();
  withoutChannel.contactless = withoutChannel.pinsNeedSecureMessaging = true;
  useModel(withoutChannel);
  sim::Bytes properties(64);
  properties[42] = 1;  // no channel over the contactless interface
  cardAs<sim::md::MdCard>().setFile(sim::md::file::kPinValidity, properties);

  EXPECT_EQ(promptAnswered(support::typeAndConfirm(std::string(pin(sim::kSigner)))), kErrPinNeedsChannel);
  EXPECT_THAT(screen.texts(), ElementsAre("Enter the Primary Card PIN."));
}

// No action is queued, since the login has to fail before it opens a window.
TEST_F(PromptLogin, OpensNothingInASilentCall) {
  ASSERT_EQ(vkPropSetThreadInt(kPropSilent, 1), kOk);
  EXPECT_EQ(osr_promptLogin(token(), ROLES_PIN_3), CKR_USER_NOT_LOGGED_IN);
  EXPECT_THAT(screen.windows(), IsEmpty());
}

}  // namespace
}  // namespace vornik
