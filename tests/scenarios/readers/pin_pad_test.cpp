// Logins, changes and unblocks on a reader with a keypad.
#include <gmock/gmock.h>

#include "sim/md/md_card.h"
#include "tests/support/scenario.h"
#include "tests/support/screen.h"

namespace support {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr char kNewPin[] = "86420975";
constexpr char kWrongPin[] = "99999999";
const sim::Input kOnThePad;

constexpr uint32_t kNoBalloon = 0xFFFFFFFF;

bool takesPinFromPad(const sim::Model& model) {
  return !model.pinsNeedSecureMessaging && !model.fullSecureMessaging && !model.isVirtual;
}

// What the tests with a keypad share, with one model or with each.
template <class Base>
class WithPinPad : public Base {
 protected:
  WithPinPad() { this->useReader(sim::kPinPadReader); }

  sim::Keypad& keypad() { return this->reader().keypad(); }
  std::string rightPin(PIN_ID role = ROLE_USER) { return std::string(this->pin(role)); }

  sim::Result<DWORD> loginTyping(const std::string& digits, PIN_ID role = ROLE_USER) {
    keypad().type({digits});
    return this->provider().login(kOnThePad, role);
  }

  // Whether the library has sent or received these digits.
  bool hostHasSeen(std::string_view digits) {
    const auto holds = [&](const sim::Bytes& bytes) { return !std::ranges::search(bytes, digits).empty(); };
    const auto carries = [&](const auto& exchange) { return holds(exchange.command) || holds(exchange.answer); };
    return std::ranges::any_of(this->reader().commands(), carries) ||
           std::ranges::any_of(this->reader().controlCalls(), carries);
  }
};

class PinPadLogin : public WithPinPad<ModelScenario> {};
FOR_MODELS(PinPadLogin, takesPinFromPad(model));

TEST_P(PinPadLogin, OpensTheCardWithoutThePinReachingTheHost) {
  const int tries = card().triesLeft(sim::kUser);
  const auto refused = loginTyping(kWrongPin);
  EXPECT_STATUS(refused, SCARD_W_WRONG_CHV);
  EXPECT_EQ(refused.value, tries - 1);
  EXPECT_FALSE(card().isLoggedIn(sim::kUser));
  EXPECT_FALSE(hostHasSeen(kWrongPin));

  ASSERT_OK(loginTyping(rightPin()));
  EXPECT_OK(provider().putFile("mscp/note", "hello"));
  EXPECT_EQ(card().triesLeft(sim::kUser), tries);
  EXPECT_EQ(keypad().prompts(), 2u);
}

TEST_P(PinPadLogin, WorksByPseudoCommand) {
  useReader(sim::kSigningReader);
  ASSERT_OK(loginTyping(rightPin()));
  EXPECT_TRUE(card().isLoggedIn(sim::kUser));
}

TEST_P(PinPadLogin, FallsBackToEightDigits) {
  useReader(sim::kEightDigitPinPad);
  ASSERT_OK(loginTyping(rightPin()));
  EXPECT_TRUE(card().isLoggedIn(sim::kUser));
}

TEST_P(PinPadLogin, CostsNoTryWhenThePersonGivesUp) {
  const int tries = card().triesLeft(sim::kUser);
  keypad().cancel();
  EXPECT_STATUS(provider().login(kOnThePad), SCARD_E_CANCELLED);
  keypad().timeOut();
  EXPECT_STATUS(provider().login(kOnThePad), ERROR_PASSWORD_RESTRICTION);
  EXPECT_EQ(keypad().prompts(), 2u);
  EXPECT_EQ(card().triesLeft(sim::kUser), tries);
  EXPECT_FALSE(card().isLoggedIn(sim::kUser));
}

class PinPadSession : public WithPinPad<ModelScenario> {};
FOR_MODELS(PinPadSession, takesPinFromPad(model) && model.sessionPins && model.kind == sim::CardKind::kMd);

TEST_P(PinPadSession, PinLogsInAgainWithoutThePerson) {
  keypad().type({rightPin()});
  const auto sessionPin = provider().makeSessionPin(kOnThePad);
  ASSERT_OK(sessionPin);
  EXPECT_EQ(sessionPin->size(), 8u);

  reader().resetCard();
  ASSERT_OK(provider().login(*sessionPin, ROLE_USER, CARD_AUTHENTICATE_SESSION_PIN));
  EXPECT_TRUE(card().isLoggedIn(sim::kUser));
  EXPECT_EQ(keypad().prompts(), 1u);
}

// What a PIN pad login leaves behind: a session PIN that the library presents by itself.
TEST_P(PinPadSession, AndAFreshOneIsPresentedWithoutThePersonOrATry) {
  ASSERT_OK(loginTyping(rightPin()));
  keypad().type({rightPin()});
  ASSERT_OK(provider().makeSessionPin(kOnThePad));  // the card forgets the one that the login gave
  const int tries = card().triesLeft(sim::kUser);

  reader().resetCard();
  EXPECT_OK(provider().generateKey({0, AT_KEYEXCHANGE}, 2048));
  EXPECT_EQ(card().triesLeft(sim::kUser), tries);
  EXPECT_EQ(keypad().prompts(), 2u);

  reader().resetCard();
  EXPECT_STATUS(provider().login(sim::Bytes(8, 0x5A)), SCARD_W_WRONG_CHV);
  EXPECT_EQ(card().triesLeft(sim::kUser), tries - 1);
}

// The card has forgotten the login on the pad: whatever the caller gives now is the card's to judge.
TEST_P(PinPadSession, LeavesAWrongPinToTheCard) {
  std::wstring user = L"user";
  const std::function<sim::ResultCode(sim::Input)> entries[] = {
      [&](sim::Input pin) { return provider().login(std::move(pin)).status; },
      [&](sim::Input pin) {
        return provider().call(&CARD_DATA::pfnCardAuthenticatePin, user.data(), pin.data(), pin.size(), nullptr);
      },
  };
  for (const auto& entry : entries) {
    SCOPED_TRACE(&entry - entries);
    ASSERT_OK(loginTyping(rightPin()));
    reader().resetCard();
    const int tries = card().triesLeft(sim::kUser);
    cardAs<sim::md::MdCard>().clearLog();

    EXPECT_STATUS(entry("0000"), SCARD_W_WRONG_CHV);
    EXPECT_EQ(card().triesLeft(sim::kUser), tries - 1);
    EXPECT_FALSE(card().isLoggedIn(sim::kUser));
    const auto& log = cardAs<sim::md::MdCard>().log();
    EXPECT_TRUE(std::ranges::any_of(log, [](const auto& entry) {
      return (entry.command.ins & 0xFE) == 0x20 && entry.command.data == sim::bytesOf("0000");
    }));
  }
}

class GuardedPinPad : public WithPinPad<ModelScenario> {};
FOR_MODELS(GuardedPinPad, model.pinsNeedSecureMessaging);

// A PIN pad sends the PIN in the clear, which is the one way that such a PIN must not go.
TEST_P(GuardedPinPad, IsNeverAskedForAPinThatTheCardWantsUnderSecureMessaging) {
  const std::function<sim::ResultCode()> entries[] = {
      [&] { return provider().login(kOnThePad).status; },
      [&] { return provider().login(kOnThePad, ROLE_USER, CARD_PIN_SILENT_CONTEXT).status; },
      [&] { return provider().makeSessionPin(kOnThePad).status; },
      [&] { return provider().changePin(kOnThePad, kOnThePad).status; },
      [&] { return provider().putFile("mscp/secret", "for the user", UserReadWriteAc); },
  };
  for (const auto& entry : entries) {
    SCOPED_TRACE(&entry - entries);
    keypad().type({rightPin()});
    EXPECT_FALSE(entry().ok());
    EXPECT_EQ(keypad().prompts(), 0u);
  }
  EXPECT_EQ(card().triesLeft(sim::kUser), 5);
  EXPECT_FALSE(card().isLoggedIn(sim::kUser));
}

class PinPadChange : public WithPinPad<ModelScenario> {};
FOR_MODELS(PinPadChange, takesPinFromPad(model) && model.kind == sim::CardKind::kMd);

TEST_P(PinPadChange, SetsTheNewPinOnlyWhenBothEntriesAgree) {
  keypad().type({rightPin(), kNewPin, kWrongPin});
  EXPECT_STATUS(provider().changePin(kOnThePad, kOnThePad), ERROR_PASSWORD_RESTRICTION);
  keypad().type({kWrongPin, kNewPin, kNewPin});
  EXPECT_STATUS(provider().changePin(kOnThePad, kOnThePad), SCARD_W_WRONG_CHV);
  EXPECT_EQ(card().secret(sim::kUser), sim::bytesOf(rightPin()));

  keypad().type({rightPin(), kNewPin, kNewPin});
  keypad().cancel();  // the login that follows a change
  ASSERT_OK(provider().changePin(kOnThePad, kOnThePad));
  EXPECT_EQ(keypad().linesLeft(), 0u);
  EXPECT_EQ(card().secret(sim::kUser), sim::bytesOf(kNewPin));
  EXPECT_OK(loginTyping(kNewPin));
  EXPECT_FALSE(hostHasSeen(kNewPin));
}

TEST_P(PinPadChange, UnblocksOnTheAdministratorsWord) {
  useReader(sim::kEightDigitPinPad);
  cardAs<sim::md::MdCard>().setTriesLeft(sim::kUser, 0);
  Screen screen;
  keypad().type({kNewPin, kNewPin});
  ASSERT_OK(provider().unblockAsAdmin(card().secret(sim::kAdmin), kOnThePad));
  EXPECT_THAT(screen.texts(), ElementsAre("Change the User PIN via the PIN Pad reader."));
  EXPECT_OK(loginTyping(kNewPin));
  EXPECT_FALSE(hostHasSeen(kNewPin));
}

class PinPad : public WithPinPad<Scenario> {
 protected:
  PinPad() { useModel("plus"); }
};

TEST_F(PinPad, UnblocksTheSignerWithThePuk) {
  useModel("cc");
  cardAs<sim::md::MdCard>().setTriesLeft(sim::kSigner, 0);
  keypad().type({rightPin(sim::kPukHolder), kNewPin, kNewPin});
  ASSERT_OK(provider().unblockWithPuk(sim::kPukHolder, kOnThePad, kOnThePad, sim::kSigner));
  EXPECT_EQ(card().secret(sim::kSigner), sim::bytesOf(kNewPin));
}

TEST_F(PinPad, LoginIsAnnouncedAsTheSettingsSay) {
  sim::ClientService& service = startService();
  const auto windowsOfLogin = [&](int notify, DWORD flags) {
    sandbox.set("General", "PinPadNotify", notify);
    Screen screen;
    keypad().type({rightPin()});
    EXPECT_OK(provider().login(kOnThePad, ROLE_USER, flags));
    EXPECT_OK(provider().logout());
    return screen.windows();
  };

  const auto windows = windowsOfLogin(0, 0);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].caption, "Use PIN Pad to Logon");
  EXPECT_EQ(windows[0].text, "Enter the User PIN via the PIN Pad reader.");
  EXPECT_THAT(windowsOfLogin(0, CARD_PIN_SILENT_CONTEXT), IsEmpty());
  EXPECT_THAT(windowsOfLogin(2, 0), IsEmpty());
  EXPECT_THAT(service.state().balloons, IsEmpty());

  EXPECT_THAT(windowsOfLogin(1, 0), IsEmpty());
  const auto balloons = service.state().balloons;
  ASSERT_EQ(balloons.size(), 2u);
  EXPECT_EQ(balloons[0].title, 40071u);
  EXPECT_EQ(balloons[1].title, kNoBalloon);
}

TEST_F(PinPad, LoginRunsUnannouncedInTheLogonProcess) {
  if (ranAgainAs("logonui.exe")) return;
  Screen screen;
  EXPECT_OK(loginTyping(rightPin()));
  EXPECT_THAT(screen.windows(), IsEmpty());
}

TEST_F(PinPad, AReaderThatLosesItsKeypadGetsAStatus) {
  sandbox.set("General", "ReaderInfoCache", 2);  // none, so that the reader is asked every time
  for (size_t queries = 1;; ++queries) {
    sim::Reader& fickle = addReader(model(), sim::kPinPadReader);
    sim::Provider& context = newProvider(fickle);
    fickle.keypad().type({rightPin()});
    fickle.firmware().become(sim::kPlainReader, queries);
    const bool loggedIn = context.login(kOnThePad).ok();
    ASSERT_EQ(loggedIn, fickle.keypad().prompts() == 1) << "after " << queries << " queries";
    if (loggedIn) break;
    ASSERT_LT(queries, 50u);
  }
}

TEST_F(PinPad, TroubleDuringTheEntryIsSurvivedOrNamed) {
  ASSERT_OK(provider().readFile("cardid"));
  reader().failNext(sim::PcscOperation::kControl, ERROR_SEM_TIMEOUT);
  EXPECT_STATUS(provider().login(kOnThePad, 3), SCARD_W_REMOVED_CARD);

  reader().failNext(sim::PcscOperation::kControl, SCARD_W_RESET_CARD);
  EXPECT_OK(loginTyping(rightPin(3), 3));
  EXPECT_TRUE(card().isLoggedIn(3));
}

TEST_F(PinPad, AnAnswerWithoutAStatusWordIsNoLogin) {
  ASSERT_OK(provider().readFile("cardid"));
  reader().rewriteAnswers([](sim::Reader::Exchange& exchange) {
    if (exchange.controlCode) exchange.answer = {0x90};
  });
  EXPECT_FALSE(loginTyping(kWrongPin, 3).ok());
}

TEST_F(PinPad, OfTheCardsMakerIsSparedSecureMessaging) {
  const auto opensChannel = [&](sim::ReaderKind kind, std::string_view firmware) {
    kind.firmware = firmware;
    sim::Reader& pad = addReader(model(), kind);
    newProvider(pad).login(pin());  // the first operation that asks how the PIN may travel
    return pad.count(sim::md::ins::kGeneralAuthenticate) != 0;
  };
  EXPECT_FALSE(opensChannel(sim::kMakersPinPad, "HulCx00-V6.14.02"));
  EXPECT_FALSE(opensChannel(sim::kMakersPinPad, ""));
  EXPECT_TRUE(opensChannel(sim::kMakersPinPad, "HulCx00-V6.15.00"));
  EXPECT_TRUE(opensChannel(sim::kPinPadReader, "HulCx00-V6.14.02"));
}

}  // namespace
}  // namespace support
