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

// Whether a card keeps its other commands in the channel has nothing to do with it: the reader puts the PIN into its
// own command, and the PIN's conditions alone say whether that may reach the card in the clear.
bool takesPinFromPad(const sim::Model& model) { return !model.pinsNeedSecureMessaging && !model.isVirtual; }

// The card that PIN pads are bought for: every command in the channel but those that the reader sends.
sim::Model sealedCard() {
  sim::Model sealed = *sim::findModel("plus");
  sealed.name = "sealed";
  sealed.description = "MD plus card 4.3 in full secure messaging, whose PINs may travel plainly";
  sealed.fullSecureMessaging = true;
  return sealed;
}

std::vector<sim::Model> padModelsWhere(bool (*wanted)(const sim::Model&)) {
  std::vector<sim::Model> models = modelsWhere(wanted);
  if (const sim::Model sealed = sealedCard(); wanted(sealed)) models.push_back(sealed);
  return models;
}

// FOR_MODELS, with the sealed card as well.
#define FOR_PAD_MODELS(Suite, condition)                                                                               \
  INSTANTIATE_TEST_SUITE_P(                                                                                            \
      , Suite,                                                                                                         \
      testing::ValuesIn(padModelsWhere([]([[maybe_unused]] const sim::Model& model) -> bool { return (condition); })), \
      testing::PrintToStringParamName())

// The three ways in which a reader takes a PIN: PC/SC part 10 control calls, the maker's signing reader through the
// same calls, and that reader through the pseudo-commands that are all that some of them take.
const sim::ReaderKind kSigningReaderByControlCall = [] {
  sim::ReaderKind kind = sim::kSigningReader;
  kind.name = "Quenvar Pavo Shield SC by control call";
  kind.access = sim::FeatureAccess::kControlCall;
  return kind;
}();
const sim::ReaderKind* const kPinPads[] = {&sim::kPinPadReader, &kSigningReaderByControlCall, &sim::kSigningReader};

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
FOR_PAD_MODELS(PinPadLogin, takesPinFromPad(model));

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
FOR_PAD_MODELS(PinPadSession, takesPinFromPad(model) && model.sessionPins && model.kind == sim::CardKind::kMd);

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

class EveryPinPad : public WithPinPad<ModelScenario> {};
FOR_PAD_MODELS(EveryPinPad, !model.isVirtual);

TEST_P(EveryPinPad, TakesThePinWhereItMayTravelPlainlyAndIsNotAskedWhereItMayNot) {
  for (const sim::ReaderKind* kind : kPinPads) {
    SCOPED_TRACE(kind->name);
    sim::Reader& pad = pcsc.addReader(*kind);
    const std::shared_ptr<sim::InspectableCard> padCard = newCard(model());
    pad.insert(padCard);
    sim::Provider& context = newProvider(pad);
    const int tries = padCard->triesLeft(sim::kUser);
    const bool takesPin = takesPinFromPad(model());
    EXPECT_EQ(context.pinInfo(ROLE_USER)->PinType, takesPin ? ExternalPinType : AlphaNumericPinType);

    pad.keypad().type({rightPin()});
    const auto login = context.login(kOnThePad);
    if (takesPin) {
      EXPECT_OK(login);
      EXPECT_EQ(pad.keypad().prompts(), 1u);
      EXPECT_OK(context.putFile("mscp/note", "hello"));  // in the channel again, where the card keeps one
    } else {
      EXPECT_STATUS(login, SCARD_W_SECURITY_VIOLATION);
      EXPECT_EQ(login.value, sim::Provider::kTriesNotReported);
      EXPECT_EQ(pad.keypad().prompts(), 0u);
      EXPECT_FALSE(padCard->isLoggedIn(sim::kUser));
    }
    EXPECT_EQ(padCard->triesLeft(sim::kUser), tries);
  }
}

class GuardedPinPad : public WithPinPad<ModelScenario> {};
FOR_MODELS(GuardedPinPad, model.pinsNeedSecureMessaging);

// A PIN pad sends the PIN in the clear, which is the one way that such a PIN must not go.
TEST_P(GuardedPinPad, IsNeverAskedForAPinThatTheCardWantsUnderSecureMessaging) {
  struct Entry {
    std::function<sim::ResultCode()> call;
    sim::ResultCode refusal;
  };
  const Entry entries[] = {
      {[&] { return provider().login(kOnThePad).status; }, SCARD_W_SECURITY_VIOLATION},
      {[&] { return provider().login(kOnThePad, ROLE_USER, CARD_PIN_SILENT_CONTEXT).status; },
       SCARD_W_SECURITY_VIOLATION},
      {[&] { return provider().makeSessionPin(kOnThePad).status; }, SCARD_W_SECURITY_VIOLATION},
      // A new PIN that is typed on the computer has to be given.
      {[&] { return provider().changePin(kOnThePad, kOnThePad).status; }, SCARD_E_INVALID_PARAMETER},
  };
  for (const Entry& entry : entries) {
    SCOPED_TRACE(&entry - entries);
    keypad().type({rightPin()});
    EXPECT_STATUS(entry.call(), entry.refusal);
    EXPECT_EQ(keypad().prompts(), 0u);
  }
  EXPECT_EQ(card().triesLeft(sim::kUser), 5);
  EXPECT_FALSE(card().isLoggedIn(sim::kUser));
}

// Windows learns beforehand that the PIN is typed on the computer, and asks for it in its own dialog; the PIN then
// travels in the channel, as the card insists.
TEST_P(GuardedPinPad, HasThePinTypedOnTheComputerInstead) {
  const auto info = provider().pinInfo(ROLE_USER);
  ASSERT_OK(info);
  EXPECT_EQ(info->PinType, AlphaNumericPinType);

  EXPECT_STATUS(provider().putFile("mscp/secret", "for the user", UserReadWriteAc), SCARD_W_SECURITY_VIOLATION);
  ASSERT_OK(provider().login(rightPin()));
  EXPECT_OK(provider().putFile("mscp/secret", "for the user", UserReadWriteAc));
  EXPECT_TRUE(card().isLoggedIn(sim::kUser));
  EXPECT_EQ(keypad().prompts(), 0u);
}

class PinPadChange : public WithPinPad<ModelScenario> {};
FOR_PAD_MODELS(PinPadChange, takesPinFromPad(model) && model.kind == sim::CardKind::kMd);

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

// The PUK is typed on the pad as well, so that its own conditions count as much as those of the PIN that it unblocks.
// Where either wants the channel, both are typed on the computer instead.
TEST_F(PinPad, UnblocksWithThePukOnlyWhereBothMayTravelPlainly) {
  for (const sim::Role guarded : {sim::kPukHolder, sim::kSigner}) {
    SCOPED_TRACE(guarded);
    sim::Reader& pad = pcsc.addReader(sim::kPinPadReader);
    const std::shared_ptr<sim::InspectableCard> padCard = newCard(*sim::findModel("cc"));
    auto& md = dynamic_cast<sim::md::MdCard&>(*padCard);
    md.setTriesLeft(sim::kSigner, 0);
    md.setPinNeedsSecureMessaging(guarded, true);
    pad.insert(padCard);
    sim::Provider& context = newProvider(pad);
    const std::string puk(sim::factoryPin(*sim::findModel("cc"), sim::kPukHolder));
    const int pukTries = padCard->triesLeft(sim::kPukHolder);

    pad.keypad().type({puk, kNewPin, kNewPin});
    EXPECT_STATUS(context.unblockWithPuk(sim::kPukHolder, kOnThePad, kOnThePad, sim::kSigner),
                  SCARD_W_SECURITY_VIOLATION);
    EXPECT_EQ(pad.keypad().prompts(), 0u);
    EXPECT_EQ(padCard->triesLeft(sim::kPukHolder), pukTries);
    EXPECT_EQ(padCard->triesLeft(sim::kSigner), 0);

    ASSERT_OK(context.unblockWithPuk(sim::kPukHolder, puk, kNewPin, sim::kSigner));
    EXPECT_EQ(md.secret(sim::kSigner), sim::bytesOf(kNewPin));
    EXPECT_EQ(pad.keypad().prompts(), 0u);
  }
}

// The reader's plain command ends the card's side of the channel, and the next command opens another.
TEST_F(PinPad, OfACardInFullSecureMessagingLeavesItReadyToSign) {
  for (const sim::ReaderKind* kind : kPinPads) {
    SCOPED_TRACE(kind->name);
    sim::Reader& pad = pcsc.addReader(*kind);
    pad.insert(newCard(sealedCard()));
    sim::Provider& context = newProvider(pad);
    pad.keypad().type({rightPin()});
    ASSERT_OK(context.login(kOnThePad));
    ASSERT_OK(context.generateKey({0, AT_SIGNATURE}, 2048));
    EXPECT_OK(context.sign({0, AT_SIGNATURE}, sim::Hash::kSha256, sim::Bytes(32, 0x5A)));
    EXPECT_EQ(pad.keypad().prompts(), 1u);
  }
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
