// What every operation does on its way in and out: noticing another card, and sharing a reader between contexts.
#include "sim/md/md_card.h"
#include "tests/support/scenario.h"

namespace support {
namespace {

using sim::bytesOf;

class Bracket : public ModelScenario {};
FOR_EVERY_MODEL(Bracket);

TEST_P(Bracket, ContextsOfOneReaderComeAndGoWithoutDisturbingEachOther) {
  sim::Provider& early = newProvider();
  ASSERT_OK(login());
  for (const char* text : {"one", "two", "three"}) {
    sim::Provider& other = newProvider();
    ASSERT_OK(other.login(pin()));
    ASSERT_OK(other.putFile("mscp/note", text));
    ASSERT_OK(other.release());
    waitForCachesToAge();
    EXPECT_EQ(*provider().readFile("mscp/note"), bytesOf(text));
  }

  // It has been idle since before the channel was last used, and must not hand its stale state to the others.
  ASSERT_OK(early.release());
  ASSERT_OK(login());
  EXPECT_OK(provider().writeFile("mscp/note", "four"));
}

TEST_P(Bracket, ALoginDoesNotPassToTheNextCard) {
  sim::Provider& other = newProvider();
  ASSERT_OK(login());
  swapCard();
  ASSERT_OK(other.readFile("cardid"));  // binds the new card first, and shares what it found

  EXPECT_EQ(*provider().authenticatedRoles(), 1u << ROLE_EVERYONE);
  EXPECT_STATUS(provider().createDirectory("new"), SCARD_W_SECURITY_VIOLATION);
  EXPECT_FALSE(card().isLoggedIn(sim::kUser));
}

TEST_P(Bracket, AResponseDoesNotGoToAnotherCardThanGaveTheChallenge) {
  sim::Input response = sim::responseTo(*provider().challenge(), card().secret(sim::kAdmin));
  swapCard();
  const int tries = card().triesLeft(sim::kAdmin);
  EXPECT_STATUS(provider().call(&CARD_DATA::pfnCardAuthenticateEx, ROLE_ADMIN, 0, response.data(), response.size(),
                                nullptr, nullptr, nullptr),
                SCARD_W_WRONG_CHV);
  EXPECT_EQ(card().triesLeft(sim::kAdmin), tries);
}

TEST_P(Bracket, AReaderThatCannotBeAskedCountsAsUnchanged) {
  ASSERT_OK(login());
  reader().failNext(sim::PcscOperation::kGetState, SCARD_E_TIMEOUT);
  EXPECT_OK(provider().createDirectory("new"));
}

// With the marker from the service, a refresh sends no command whose failure would give a spoilt state away.
class SharedState : public ModelScenario {
 protected:
  SharedState() { startService(); }
};
FOR_MODELS(SharedState, model.pinsNeedSecureMessaging);

TEST_P(SharedState, IsNotTakenFromAContextThatFailedToBind) {
  const sim::Bytes secret = bytesOf("73915528");
  cardAs<sim::md::MdCard>().setSecret(sim::kUser, secret);
  provider();
  reader().rewriteAnswers([](sim::Reader::Exchange& exchange) { exchange.answer = sim::fromHex("64 00"); });
  ASSERT_FALSE(connect().acquire().ok());
  reader().rewriteAnswers(nullptr);

  EXPECT_OK(provider().login(secret));
  for (const auto& exchange : reader().commands()) EXPECT_TRUE(std::ranges::search(exchange.command, secret).empty());
}

TEST_P(SharedState, OutlivesTheContextOfAnotherKindOfCard) {
  swapCard(newCard(*sim::findModel("net")));
  sim::Provider& stale = newProvider();
  swapCard();
  startService();
  ASSERT_OK(login());
  ASSERT_FALSE(stale.readFile("cardid").ok());
  EXPECT_OK(login());
}

class UntrustedSwap : public ModelScenario {};
FOR_MODELS(UntrustedSwap, model.channelCurveBits != 0);

TEST_P(UntrustedSwap, GetsNoPinHoweverOftenItIsTried) {
  ASSERT_OK(login());
  swapCard(sim::makeCard(model(), sim::Credentials::generate()));
  reader().clearLog();

  sim::Input oldPin = pin();
  sim::Input newPin = "Xy7!kq2Z";
  wchar_t user[] = L"user";
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_FALSE(login().ok());
    EXPECT_FALSE(provider()
                     .call(&CARD_DATA::pfnCardChangeAuthenticator, user, oldPin.data(), oldPin.size(), newPin.data(),
                           newPin.size(), 0, CARD_AUTHENTICATE_PIN_PIN, nullptr)
                     .ok());
  }
  for (const sim::Reader::Exchange& exchange : reader().commands()) {
    EXPECT_TRUE(std::ranges::search(exchange.command, oldPin.bytes()).empty());
  }
  EXPECT_FALSE(card().isLoggedIn(sim::kUser));

  swapCard();
  EXPECT_OK(login());
}

class Marker : public ModelScenario {};
FOR_EVERY_MODEL(Marker);

TEST_P(Marker, WritingItKeepsTheCacheFileWarmForOtherProcesses) {
  ASSERT_OK(login());
  ASSERT_OK(provider().putFile("mscp/note", sim::Bytes(100, 0x5A)));
  ASSERT_OK(provider().bump(sim::Provider::Freshness::kFiles));
  waitForCachesToAge();
  ASSERT_OK(provider().readFile("mscp/note"));
  EXPECT_STATUS(provider().writeFile("cardcf", sim::Bytes(17)), ERROR_BAD_LENGTH);
  releaseProviders();

  reader().clearLog();
  inSecondProcess([](Guest& guest) { EXPECT_EQ(*guest.provider.readFile("mscp/note"), sim::Bytes(100, 0x5A)); });
  for (const sim::Reader::Exchange& exchange : reader().commands()) {
    EXPECT_TRUE(std::ranges::search(exchange.answer, sim::Bytes(100, 0x5A)).empty());
  }
}

}  // namespace
}  // namespace support
