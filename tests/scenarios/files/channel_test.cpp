// Mutual authentication, secure messaging, and recovery when something else has had the card.
#include <gmock/gmock.h>
#include <openssl/rsa.h>

#include <utility>

#include "sim/common/random.h"
#include "sim/md/md_card.h"
#include "sim/md/protocol.h"
#include "tests/support/reference.h"
#include "tests/support/scenario.h"

namespace support {
namespace {

using sim::Bytes;
using sim::bytesOf;

namespace ins = sim::md::ins;
using sim::md::cla::kSecured;

// Drives the library against a simulated card and alters either what the card computes or what
// passes over the wire, then checks the status, the commands sent and the number of channel
// openings. Changes made through `md()` take effect before the card protects its answer, whereas
// those made through `reader()` hit the finished bytes, status word included. Most tests first
// provoke a refusal, then take the disturbance away and expect the next call to work, so a failed
// handshake or session must leave nothing behind that blocks a new one. Hooks and settings stay in
// force until they are replaced or reset, which is why their order within a test matters.
class Handshake : public ModelScenario {
 protected:
  sim::md::MdCard& md() { return cardAs<sim::md::MdCard>(); }
  // Builds the name of a setting for the model's curve: with 256 bits, "HostKey" becomes
  // "HostKeyP256".
  std::string credential(const std::string& name) { return name + "P" + std::to_string(model().channelCurveBits); }

  // A card in full secure messaging keeps even its serial number behind the channel, which its bind opens therefore.
  // On the others the first operation that needs the channel is the login.
  bool bindsThroughTheChannel() const { return model().fullSecureMessaging; }
  // Stops at the first call that needs the channel: the bind alone for a card in full secure
  // messaging, otherwise a bind followed by a login.
  sim::ResultCode firstUse() {
    if (bindsThroughTheChannel()) return statusOf(connect().acquire());
    return statusOf(newProvider().login(pin()));
  }
  // A channel that the card cannot open at a login keeps the PIN back as one that could not go safely; at the bind of
  // a card in full secure messaging the handshake's own failure stands.
  sim::ResultCode noChannel(sim::ResultCode atBind) const {
    // `atBind` counts only for models in full secure messaging; for the others every cause is
    // reported as the same security violation.
    return bindsThroughTheChannel() ? atBind : sim::ResultCode(SCARD_W_SECURITY_VIOLATION);
  }
};
FOR_MODELS(Handshake, model.channelCurveBits != 0);

// Waits for the first operation that needs it, and there the card's defect asks for it twice.
TEST_P(Handshake, RunsOnceOrOnANewCardWithTheDefectTwice) {
  // A card of minor version 3 opens the channel twice. If its PIN needs secure messaging but the
  // rest does not, the count goes from 0 after the bind to 2 + 1 = 3 after the login; in full
  // secure messaging it is 2 after both.
  const int first = model().version.minor == 3 ? 2 : 1;
  // Called for the bind alone, so that the openings can be counted before any login.
  provider();
  EXPECT_EQ(md().channelOpenings(), bindsThroughTheChannel() ? first : 0);
  ASSERT_OK(login());
  const int forThePin = model().pinsNeedSecureMessaging && !model().fullSecureMessaging ? 1 : 0;
  EXPECT_EQ(md().channelOpenings(), first + forThePin);
}

TEST_P(Handshake, IsNotBegunWithAnUntrustedKey) {
  md().useUntrustedKey();
  // The same status is expected from a bind and from a login, so `noChannel` is not used here.
  EXPECT_EQ(firstUse(), sim::ResultCode(SCARD_F_INTERNAL_ERROR));
  // The key must be rejected before the key agreement starts, not after a channel already stands.
  EXPECT_EQ(md().countCommands(ins::kGeneralAuthenticate), 0u);
  for (const auto& exchange : reader().commands()) {
    EXPECT_TRUE(std::ranges::search(exchange.command, bytesOf(pin())).empty());
  }
}

TEST_P(Handshake, RefusesACardThatCannotProveItself) {
  md().setWrongSignature(true);
  EXPECT_EQ(firstUse(), noChannel(sim::ResultCode(ERROR_INVALID_DATA)));
  // Taken back before the next disturbance, so that each refusal has one cause.
  md().setWrongSignature(false);

  md().rewriteAnswers([](const sim::Command& command, sim::Answer& answer) {
    if (command.ins == ins::kInternalAuthenticate) ++answer.data.front();  // another chip's reference
  });
  // At a bind, a wrong signature or reference is invalid data, while a bad point or a wrong MAC
  // further down is an internal error.
  EXPECT_EQ(firstUse(), noChannel(sim::ResultCode(ERROR_INVALID_DATA)));

  md().rewriteAnswers([](const sim::Command& command, sim::Answer& answer) {
    if (command.ins == ins::kGeneralAuthenticate) ++answer.data.back();  // a point beside the curve
  });
  EXPECT_EQ(firstUse(), noChannel(sim::ResultCode(SCARD_F_INTERNAL_ERROR)));
  md().rewriteAnswers(nullptr);

  md().answerSecured(sim::md::SecuredAnswer::kWrongMac);
  EXPECT_EQ(firstUse(), noChannel(sim::ResultCode(SCARD_F_INTERNAL_ERROR)));
  md().answerSecured(sim::md::SecuredAnswer::kSound);
  // The card is sound again, and the four refusals before must not keep a new context from opening
  // its channel.
  EXPECT_EQ(firstUse(), sim::ResultCode(ERROR_SUCCESS));
}

TEST_P(Handshake, NeedsEachOfItsCredentials) {
  for (const std::string& name :
       {credential("IssuerKey"), credential("HostKey"), credential("HostCertificate"), std::string("HostReference")}) {
    // A copy taken while all credentials are in place; the value has to be read from it before the
    // setting is removed. The name must be in the list, as the result of the search is used
    // unchecked.
    const std::vector<sim::Setting> settings = credentials.settings();
    const Bytes value = std::ranges::find(settings, name, &sim::Setting::name)->value;
    // Without the issuer's key the card is not trusted; without the host's own credentials there is no channel.
    const sim::ResultCode refused = name.starts_with("IssuerKey") ? sim::ResultCode(SCARD_F_INTERNAL_ERROR)
                                                                  : noChannel(sim::ResultCode(SCARD_F_INTERNAL_ERROR));
    sandbox.unset("Credentials", name);
    EXPECT_EQ(firstUse(), refused) << name;
    // One byte short: a damaged credential must be refused with the same status as one that is
    // absent.
    sandbox.set("Credentials", name, Bytes(value.begin(), value.end() - 1));
    EXPECT_EQ(firstUse(), refused) << name;
    // Put back before the next round, so that one credential at a time is at fault.
    sandbox.set("Credentials", name, value);
  }
  EXPECT_EQ(firstUse(), sim::ResultCode(ERROR_SUCCESS));
}

class Trust : public Scenario {
 protected:
  Trust() { useModel("plus"); }
  sim::md::MdCard& md() { return cardAs<sim::md::MdCard>(); }
};

TEST_F(Trust, ComesFromTheListOfKeysAndUnderExplicitKeysFromNothingElse) {
  // Gives the card a key that the library does not know and keeps its public point for the list.
  const sim::EcKey listed = md().useUntrustedKey();
  // Has the layout of the enciphered entry in the next test: 256 + 8 zero bytes fill the places of
  // the wrapped key and the nonce, and 64 is the length of the two coordinates that follow in the
  // clear.
  const Bytes plainEntry = sim::join({sim::fromHex("01 00"), Bytes(256 + 8), sim::littleEndian(64, 2)});
  sandbox.set("General", "SMKeys", sim::join({sim::fromHex("01 00 01"), plainEntry, listed.x(), listed.y()}));
  sandbox.set("General", "ExplicitSMKeys", 1);
  EXPECT_OK(newProvider().login(pin()));

  // The new card has its usual key, which is not in the list. It is refused while explicit keys
  // are demanded and accepted once that setting is gone.
  swapCard();
  EXPECT_STATUS(newProvider().login(pin()), SCARD_F_INTERNAL_ERROR);
  sandbox.unset("General", "ExplicitSMKeys");
  EXPECT_OK(newProvider().login(pin()));
  swapCard();
  // Applied after the swap, because it changes the card that is in the reader now. The list still
  // holds the first key, which must not vouch for this one.
  md().useUntrustedKey();
  EXPECT_STATUS(newProvider().login(pin()), SCARD_F_INTERNAL_ERROR);
}

// As a deployment writes the list: the point under AES-CCM, with the AES key wrapped for "KeyStoreKey".
TEST_F(Trust, ComesFromAnEncipheredEntryOnlyWhenItIsIntact) {
  const sim::EcKey listed = md().useUntrustedKey();
  const Bytes aesKey = sim::randomBytes(32), nonce = sim::randomBytes(8);
  Bytes wrapped = reference::encryptRsa(credentials.keyStoreKey, RSA_PKCS1_OAEP_PADDING, aesKey);
  Bytes data = reference::sealCcm(aesKey, nonce, sim::join({listed.x(), listed.y()}));
  // Captures by reference, so each call builds the list from the present state of `wrapped` and
  // `data`.
  const auto list = [&] {
    return sim::join({sim::fromHex("01 00 01 01 01"), wrapped, nonce, sim::littleEndian(data.size(), 2), data});
  };
  sandbox.set("General", "ExplicitSMKeys", 1);

  // CCM authenticates what it enciphers, so a single changed bit must make the whole entry
  // worthless. The same XOR further down restores it.
  data.back() ^= 1;
  sandbox.set("General", "SMKeys", list());
  EXPECT_STATUS(newProvider().login(pin()), SCARD_F_INTERNAL_ERROR);
  data.back() ^= 1;
  // Swaps in a key wrapped under a label and keeps the good one. OAEP checks the label when
  // unwrapping, so this entry fails although its data is intact again.
  const Bytes intact = std::exchange(
      wrapped, reference::encryptRsa(credentials.keyStoreKey, RSA_PKCS1_OAEP_PADDING, aesKey, sim::bytesOf("label")));
  sandbox.set("General", "SMKeys", list());
  EXPECT_STATUS(newProvider().login(pin()), SCARD_F_INTERNAL_ERROR) << "the key was wrapped under a label";
  wrapped = intact;
  sandbox.set("General", "SMKeys", list());
  // The same layout with intact parts is accepted, which shows that the two refusals came from the
  // changes and not from the format.
  EXPECT_OK(newProvider().login(pin()));
}

TEST_F(Trust, IsCheckedAlsoWithMutualAuthenticationSwitchedOff) {
  sandbox.set("OSR", "MutualAuthType", 0);
  EXPECT_OK(login());
  // The login went through without a single handshake, so the refusal below can come only from the
  // check of the card's key.
  EXPECT_EQ(md().channelOpenings(), 0);

  swapCard();
  md().useUntrustedKey();
  EXPECT_STATUS(login(), SCARD_F_INTERNAL_ERROR);
}

class FullSecureMessaging : public Scenario {
 protected:
  FullSecureMessaging() { useModel("fips"); }
  sim::md::MdCard& md() { return cardAs<sim::md::MdCard>(); }

  // A file that the library has to read from the card.
  void SetUp() override {
    ASSERT_OK(login());
    // Created with the length of `contents`, so that the size in the card's list fits what is put
    // there next.
    ASSERT_OK(provider().createFile("mscp/note", static_cast<DWORD>(contents.size())));
    // Written into the card past the library. A write through the provider could leave the
    // contents in a cache, and the reads below would then send nothing that a test could alter.
    md().setFile(0x0206, contents);
  }

  const Bytes contents = sim::randomBytes(40);
};

TEST_F(FullSecureMessaging, HidesWhatIsReadAndWritten) {
  const Bytes written = sim::randomBytes(40);
  // Drops the exchanges of the set-up, so that the loop below looks at this read and this write
  // alone.
  reader().clearLog();
  EXPECT_EQ(*provider().readFile("mscp/note"), contents);
  ASSERT_OK(provider().writeFile("mscp/note", written));
  for (const auto& exchange : reader().commands()) {
    EXPECT_TRUE(std::ranges::search(exchange.answer, contents).empty());
    EXPECT_TRUE(std::ranges::search(exchange.command, written).empty());
  }
}

TEST_F(FullSecureMessaging, TakesNothingFromBehindTheMac) {
  // The cryptogram of a read is slipped behind the MAC of an answer that rightly has none.
  md().rewriteAnswers([&](const sim::Command&, sim::Answer& answer) {
    // Empties the answer before the card protects it, so the MAC is genuine and covers a status
    // without data.
    if (answer.data == contents) answer.data.clear();
  });
  reader().rewriteAnswers([&](sim::Reader::Exchange& exchange) {
    // An answer without data begins with its status object, 99; one with data begins with the
    // cryptogram, 87. Others pass unchanged.
    if (exchange.command[1] != ins::kReadBinary || exchange.answer.front() != 0x99) return;
    // The length 0x11 is 17: the byte 01 and 16 bytes of filler. The object goes in front of the
    // last two bytes, which are the plain status word, and so behind the MAC.
    const Bytes forged = sim::join({sim::fromHex("87 11 01"), Bytes(16, 0x42)});
    exchange.answer.insert(exchange.answer.end() - 2, forged.begin(), forged.end());
  });
  EXPECT_FALSE(provider().readFile("mscp/note").ok());

  // Objects behind a genuine answer are ignored, even a status word.
  md().rewriteAnswers(nullptr);
  reader().rewriteAnswers([&](sim::Reader::Exchange& exchange) {
    if (exchange.command[1] != ins::kReadBinary || exchange.answer.front() != 0x87) return;
    // The second object claims 6A 82, file not found. Had it replaced the status under the MAC,
    // the read would fail instead of returning the contents.
    const Bytes forged = sim::join({sim::fromHex("85 10"), Bytes(16, 0x42), sim::fromHex("99 02 6A 82")});
    exchange.answer.insert(exchange.answer.end() - 2, forged.begin(), forged.end());
  });
  EXPECT_EQ(*provider().readFile("mscp/note"), contents);
}

TEST_F(FullSecureMessaging, RefusesAnAlteredAnswerAndGoesOnAfterwards) {
  reader().rewriteAnswers([&](sim::Reader::Exchange& exchange) {
    // The size picks the answer with the file: 40 bytes pad to 48, and the object's header, the
    // status object, the MAC and the status word take it past 60. The cryptogram starts at index
    // 3, so index 5 lies inside it.
    if (exchange.command[1] == ins::kReadBinary && exchange.answer.size() > 60) exchange.answer[5] ^= 1;
  });
  EXPECT_STATUS(provider().readFile("mscp/note"), SCARD_F_INTERNAL_ERROR);
  reader().rewriteAnswers(nullptr);
  // The refused answer must neither have reached a cache nor have left the session unusable.
  EXPECT_EQ(*provider().readFile("mscp/note"), contents);
}

TEST_F(FullSecureMessaging, OpensANewSessionAfterAnAnswerThatCannotBeUnwrapped) {
  using sim::md::SecuredAnswer;
  // A case spoils the answer inside the card or on the wire; a null `onTheWire` leaves the
  // transmitted bytes alone.
  const struct {
    const char* answer;
    SecuredAnswer fromCard;
    void (*onTheWire)(Bytes& answer);  // the answer with its status word
  } kCases[] = {
      {"of one byte", SecuredAnswer::kSound, [](Bytes& answer) { answer.resize(1); }},
      {"cut short", SecuredAnswer::kSound, [](Bytes& answer) { answer.erase(answer.end() - 6, answer.end() - 2); }},
      {"without a status object", SecuredAnswer::kWithoutStatus, nullptr},
      {"with a wrong MAC", SecuredAnswer::kWrongMac, nullptr},
  };
  // A challenge is never cached, and comes back enciphered.
  for (const auto& [answer, fromCard, onTheWire] : kCases) {
    SCOPED_TRACE(answer);
    // Limited to the challenge, so that the handshake and other commands still get sound answers.
    md().answerSecured(fromCard, {ins::kGetChallenge});
    reader().rewriteAnswers([&](sim::Reader::Exchange& exchange) {
      if (onTheWire && exchange.command[1] == ins::kGetChallenge) onTheWire(exchange.answer);
    });
    EXPECT_STATUS(provider().challenge(), SCARD_F_INTERNAL_ERROR);
    md().answerSecured(SecuredAnswer::kSound);
    reader().rewriteAnswers(nullptr);

    // Counted after the failed call, so the one opening expected below belongs to the next call.
    const int openings = md().channelOpenings();
    EXPECT_OK(provider().challenge());
    EXPECT_EQ(md().channelOpenings(), openings + 1);
  }
}

TEST_F(FullSecureMessaging, OpensANewSessionWhenTheCardFindsItOutOfStep) {
  bool refused = false;
  reader().rewriteAnswers([&](sim::Reader::Exchange& exchange) {
    // The flag is set by the first challenge alone, since `&&` skips the exchange for other
    // commands. The repeated challenge then gets its true answer.
    if (exchange.command[1] == ins::kGetChallenge && !std::exchange(refused, true))
      exchange.answer = sim::fromHex("69 88");
  });
  const int openings = md().channelOpenings();
  // Unlike an answer that cannot be unwrapped, this refusal is mended within the same call: a new
  // session is opened and the caller sees success.
  EXPECT_OK(provider().challenge());
  EXPECT_TRUE(refused);
  EXPECT_EQ(md().channelOpenings(), openings + 1);
}

TEST_F(FullSecureMessaging, CarriesTheCounterIntoItsNextByte) {
  constexpr size_t kNextToLast = 14;
  const int openings = md().channelOpenings();
  const uint8_t start = md().sessionCounter().value().at(kNextToLast);
  // Each protected command takes two steps, so the last byte wraps within 128 of them.
  for (int call = 0; call < 256 && md().sessionCounter().value().at(kNextToLast) == start; ++call) {
    ASSERT_OK(provider().challenge());
  }
  EXPECT_NE(md().sessionCounter().value().at(kNextToLast), start);
  // One more command after the carry. If the two sides counted differently, its MAC would not
  // match, and the library would have to open a new session, which the count below would show.
  EXPECT_OK(provider().challenge());
  EXPECT_EQ(md().channelOpenings(), openings) << "the session broke where its counter carried";
}

TEST_F(FullSecureMessaging, ReportsAProtectedFailure) {
  md().rewriteAnswers([](const sim::Command& command, sim::Answer& answer) {
    // Set inside the card, so the failure travels under the protection and must still be
    // translated into the caller's error.
    if (command.ins == ins::kUpdateBinary) answer.status = sim::sw::kOutOfMemory;
  });
  EXPECT_STATUS(provider().writeFile("mscp/note", Bytes(40)), SCARD_E_NO_MEMORY);
}

TEST_F(FullSecureMessaging, GivesUpOnACardThatKeepsLosingItsChannel) {
  for (const char* word : {"69 82", "69 85", "69 88", "6D 00", "6F 00"}) {
    // From the first protected command on, or only once each handshake is over.
    for (const int grace : {0, 8, 9}) {
      int secured = 0;
      reader().rewriteAnswers([&](sim::Reader::Exchange& exchange) {
        // The count starts again with each key agreement, so every new session gets the same
        // grace. With 8, eight protected commands pass and the ninth is refused; with 0, the first
        // one is.
        if (exchange.command[1] == ins::kGeneralAuthenticate) secured = 0;
        if ((exchange.command[0] & kSecured) && ++secured > grace) exchange.answer = sim::fromHex(word);
      });
      reader().clearLog();
      EXPECT_FALSE(provider().readFile("mscp/note").ok()) << word;
      // The exact number of attempts is left open; what matters is that the library stops by
      // itself.
      EXPECT_LT(reader().count(ins::kGeneralAuthenticate), 20u) << word;
    }
  }
  reader().rewriteAnswers(nullptr);
  EXPECT_EQ(*provider().readFile("mscp/note"), contents);
}

TEST_F(FullSecureMessaging, TakesNoRefusalInTheHandshakeForAMissingFile) {
  startService();
  ASSERT_OK(provider().readFile("cardid"));
  // The channel is lost with the selection, so the next read has to go through a handshake first.
  md().selectAnotherApplet();
  reader().rewriteAnswers([](sim::Reader::Exchange& exchange) {
    if (exchange.command[1] == ins::kManageEnvironment) exchange.answer = sim::fromHex("6A 82");
  });
  // 6A 82 means file not found, but here it answers a step of the handshake. Passed on as it is,
  // it would tell the caller that an existing file is missing.
  EXPECT_STATUS(provider().readFile("mscp/note"), SCARD_F_INTERNAL_ERROR);
  reader().rewriteAnswers(nullptr);
  EXPECT_EQ(*provider().readFile("mscp/note"), contents);
}

class Downgrade : public Scenario {};

TEST_F(Downgrade, ASettingForcesFullSecureMessagingOnOneAppletOfLevelTwo) {
  sandbox.set("General", "FullSMMode", 1);
  // A copy, so that the changes below do not reach the shared table of models.
  sim::Model level2 = *sim::findModel("plus");
  level2.fipsLevel = 2;
  for (const int build : {5, 6}) {
    level2.version.build = build;
    swapCard(newCard(level2));
    ASSERT_OK(newProvider().readFile("cardapps"));
    // Both builds have the same setting and level, yet the last command may be protected for build
    // 5 alone.
    EXPECT_EQ(reader().commands().back().command[0] == kSecured, build == 5);
  }
}

TEST_F(Downgrade, AForgedStatusWordGetsNoPinInTheClear) {
  useModel("contactless");
  const Bytes secret = bytesOf("73915528");
  // Set directly in the card, so that no command with the PIN comes before the login under test.
  cardAs<sim::md::MdCard>().setSecret(sim::kUser, secret);
  bool forged = false;
  reader().rewriteAnswers([&](sim::Reader::Exchange& exchange) {
    const bool protectedVerify =
        exchange.command.size() > 5 && exchange.command[0] == kSecured && exchange.command[1] == ins::kVerifyOdd;
    // Answers the first protected check of the PIN with an unprotected 6F 00. The library may try
    // again, but not by falling back to a plain command.
    if (protectedVerify && !std::exchange(forged, true)) exchange.answer = sim::fromHex("6F 00");
  });
  EXPECT_OK(provider().login(secret));
  // Proves that the PIN was first sent under protection; otherwise the search below would say
  // nothing about the fallback.
  EXPECT_TRUE(forged);
  for (const auto& exchange : reader().commands()) EXPECT_TRUE(std::ranges::search(exchange.command, secret).empty());
  reader().rewriteAnswers(nullptr);
}

class Recovery : public ModelScenario {
 protected:
  // Callers pass a different text each time, so a file left from the previous round cannot pass
  // for the new one. The result is read from the card itself, as the provider might answer from
  // its cache.
  void expectWorking(const char* text) {
    EXPECT_EQ(*provider().readFile("cardid"), card().cardId());
    ASSERT_OK(login());
    ASSERT_OK(provider().putFile("mscp/note", text));
    EXPECT_EQ(card().namedFile("mscp", "note"), bytesOf(text));
  }
};
FOR_EVERY_MODEL(Recovery);

TEST_P(Recovery, FollowsAResetBetweenTwoCalls) {
  expectWorking("before");
  reader().resetCard();
  expectWorking("after");
}

// A context that finds the card put in again binds it anew, and asks it nothing twice for the same answer.
TEST_P(Recovery, RepeatsNoCommandWhenTheCardIsBack) {
  expectWorking("before");
  reader().reinsert();
  // Cleared after the card is back, so that the log holds just the new bind and the read.
  reader().clearLog();
  EXPECT_EQ(*provider().readFile("cardid"), card().cardId());
  const auto& exchanges = reader().commands();
  // Compares neighbours. The same command may follow itself if the answer differs, as after a
  // refusal that was mended in between.
  for (size_t i = 1; i < exchanges.size(); ++i) {
    EXPECT_FALSE(exchanges[i].command == exchanges[i - 1].command && exchanges[i].answer == exchanges[i - 1].answer)
        << "command " << i;
  }
}

class MdRecovery : public Recovery {};
FOR_MODELS(MdRecovery, model.kind == sim::CardKind::kMd);

TEST_P(MdRecovery, FollowsTheSelectionOfAnotherApplet) {
  expectWorking("before");
  cardAs<sim::md::MdCard>().selectAnotherApplet();
  expectWorking("after");
  cardAs<sim::md::MdCard>().selectAnotherApplet();
  // This time the contexts go too, so a new one has to bind while the other applet is still
  // selected.
  releaseProviders();
  expectWorking("in a new context");
}

TEST_P(MdRecovery, FollowsAResetThatTheCallerHasNotNoticed) {
  sim::Provider& context = connect();
  // Held until the end of the test, so the reset falls inside a transaction that the caller
  // believes undisturbed.
  const sim::Provider::Transaction transaction(context);
  // The reset strikes at the first command of the bind, which must nevertheless succeed.
  reader().interruptAt(1, sim::Reader::Mishap::kReset);
  ASSERT_OK(context.acquire());
  EXPECT_EQ(*context.readFile("cardid"), card().cardId());
}

}  // namespace
}  // namespace support
