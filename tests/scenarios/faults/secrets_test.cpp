// Whatever the library is asked to do, no PIN or key stays in its memory, its traces or its cache files. The secrets
// are new in each run; what is found depends on the call alone, which each finding names.
#include <gmock/gmock.h>

#include "sim/common/random.h"
#include "sim/md/md_card.h"
#include "tests/scenarios/faults/errands.h"
#include "tests/scenarios/faults/injection.h"
#include "tests/scenarios/faults/library_memory.h"
#include "tests/scenarios/faults/restartable_library.h"
#include "tests/support/elevation.h"
#include "tests/support/keys.h"
#include "tests/support/scenario.h"
#include "tests/support/screen.h"
#include "tests/support/trace_decoder.h"

namespace support {
namespace {

using sim::Bytes;
using sim::Input;
using sim::ResultCode;

constexpr size_t kPinSize = 12;
constexpr size_t kAdminKeySize = 24;
constexpr int kEveryTraceLevel = -100;

Bytes randomText(size_t size, std::string_view alphabet) {
  Bytes text = sim::randomBytes(size);
  for (uint8_t& letter : text) letter = alphabet[letter % alphabet.size()];
  return text;
}

class Secrets : public ModelScenario {
 protected:
  void SetUp() override {
    traceKey_ = switchTracingOn(sandbox);
    sandbox.set("Log", "Level", kEveryTraceLevel);
    sandbox.set("General", "Silent", 1);
    LibraryMemory::run("DllMain", [&] { library_.load(); });

    for (const auto& [bits, channel] : credentials.channels) search.seek("the host's key", channel.hostKey);
    search.seek("the key store's key", credentials.keyStoreKey);
    search.seek("the shared key", credentials.sharedKey);
    reader().rewriteAnswers([&](sim::Reader::Exchange&) { seekChannelKeys(); });
  }

  void TearDown() override {
    ModelScenario::TearDown();
    lookAtTraces();
    EXPECT_EQ(search.findings(), expectedFindings) << "Replay:" << replayCommand("");
  }

  sim::Provider& bind() {
    sim::Provider& context = connect();
    sim::mustSucceed(LibraryMemory::acquire(context), "CardAcquireContext");
    return context;
  }

  Bytes newPin(const std::string& name) {
    const Bytes pin = randomText(kPinSize, "23456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz");
    search.seek(name, pin);
    return pin;
  }

  Bytes newKey(const std::string& name, size_t size) {
    const Bytes key = sim::randomBytes(size);
    search.seek(name, key);
    return key;
  }

  // The factory's PINs are too short and too plain to be sought.
  Bytes givePin(sim::Provider& context, PIN_ID role = ROLE_USER) {
    const Bytes pin = newPin("the PIN of role " + std::to_string(role));
    sim::mustSucceed(context.changePin(card().secret(role), pin, role).status, "changing a PIN");
    sim::mustSucceed(context.login(pin, role).status, "logging in");
    return pin;
  }

  Bytes giveAdminKey(sim::Provider& context) {
    const Bytes key = newKey("the administrator's key", kAdminKeySize);
    sim::mustSucceed(context.changeAdminKey(card().secret(sim::kAdmin), key).status, "changing the key");
    return key;
  }

  // The older entry, which takes the administrator's key itself.
  static ResultCode changeAuthenticator(sim::Provider& context, std::wstring user, Input current, Input wanted) {
    return context.call(&CARD_DATA::pfnCardChangeAuthenticator, user.data(), current.data(), current.size(),
                        wanted.data(), wanted.size(), 0, CARD_AUTHENTICATE_PIN_PIN, nullptr);
  }

  SecretSearch search;
  std::vector<std::string> expectedFindings;

 private:
  void seekChannelKeys() {
    const auto* md = dynamic_cast<sim::md::MdCard*>(&card());
    if (md == nullptr || md->channelSecrets() == channelSecrets_) return;
    channelSecrets_ = md->channelSecrets();
    for (const Bytes& secret : channelSecrets_) search.seek("a key of the channel", secret);
  }

  void lookAtTraces() {
    const TraceLog log = readTraces(sandbox, &*traceKey_);
    EXPECT_TRUE(log.has("CardAcquireContext"));
    EXPECT_EQ(log.count(TraceRecord::kHalfMark), 0U) << "the trace may have lost its beginning";
    for (const auto& path : traceFiles(sandbox)) search.lookAt("the trace", readSharedFile(path));
  }

  RestartableLibrary library_;
  LibraryMemory memory_{library_.module(), search};
  std::optional<sim::RsaKey> traceKey_;
  std::vector<Bytes> channelSecrets_;
};
FOR_EVERY_MODEL(Secrets);

TEST_P(Secrets, OfLoginsAndPinChanges) {
  sim::Provider& context = bind();
  const Bytes pin = givePin(context);
  if (model().roles >= sim::kSigner) givePin(context, sim::kSigner);

  EXPECT_STATUS(context.login(newPin("a mistyped PIN")), SCARD_W_WRONG_CHV);
  EXPECT_STATUS(context.changePin(newPin("a mistyped PIN"), newPin("a refused PIN")), SCARD_W_WRONG_CHV);
  std::wstring user = L"user";
  Input typed = pin;
  EXPECT_OK(context.call(&CARD_DATA::pfnCardAuthenticatePin, user.data(), typed.data(), typed.size(), nullptr));
  EXPECT_OK(changeAuthenticator(context, user, pin, newPin("the second PIN")));

  if (model().sessionPins) {
    const Bytes sessionPin = *context.makeSessionPin(card().secret(sim::kUser));
    search.seek("the session PIN", sessionPin);
    EXPECT_OK(context.login(sessionPin, ROLE_USER, CARD_AUTHENTICATE_SESSION_PIN));
  }
  EXPECT_OK(context.logout());
}

TEST_P(Secrets, OfTheAdministratorAndThePuk) {
  sim::Provider& context = bind();
  const Bytes key = giveAdminKey(context);
  EXPECT_OK(context.unblockAsAdmin(key, newPin("the unblocked PIN")));

  const Bytes second = newKey("the second key", kAdminKeySize);
  EXPECT_OK(changeAuthenticator(context, L"admin", key, second));
  const Bytes passphrase = newPin("the passphrase");
  EXPECT_OK(changeAuthenticator(context, L"admin", second, passphrase));
  search.seek("the passphrase's key", card().secret(sim::kAdmin));

  if (!model().isStaticProfile()) return;
  const Bytes puk = givePin(context, sim::kPukHolder);
  EXPECT_OK(context.unblockWithPuk(sim::kPukHolder, puk, newPin("the signer's PIN"), sim::kSigner));
}

TEST_P(Secrets, OfImportedKeysAndTheirUse) {
  sim::Provider& context = bind();
  givePin(context);
  search.seek("the imported RSA key", rsaKey());
  ASSERT_OK(context.importKey(kRsaKey, privateBlob(rsaKey(), kRsaKey.keySpec)));
  EXPECT_TRUE(signsWith(context, kRsaKey));
  const Bytes message = newKey("a decrypted message", 32);
  EXPECT_EQ(*context.decrypt(kRsaKey.container, PublicKey(context, kRsaKey).encrypt(message)), message);

  if (model().hasCurve(kCurveBits)) {
    const auto key = sim::EcKey::generate(kCurveBits);
    const auto peer = sim::EcKey::generate(kCurveBits);
    search.seek("the imported EC key", key);
    search.seek("the agreed secret", key.agree(peer));
    ASSERT_OK(context.importKey(kAgreementKey, privateBlob(key, kAgreementKey.keySpec)));
    const BYTE agreement = *agree(context, kAgreementKey.container, peer);
    search.seek("the derived key", *deriveKey(context, agreement, BCRYPT_KDF_HASH, {kdfHash(BCRYPT_SHA256_ALGORITHM)}));
  }
  EXPECT_OK(context.logout());
}

// With a reset the library logs in again by itself, and a pulled card ends a call halfway.
TEST_P(Secrets, OfCallsThatAreCutOff) {
  constexpr size_t kCuts[] = {1, 2, 3, 5, 8};
  sim::Provider& context = bind();
  givePin(context);
  search.seek("the imported RSA key", rsaKey());
  for (const size_t cut : kCuts) {
    for (const auto mishap : {sim::Reader::Mishap::kReset, sim::Reader::Mishap::kPulled}) {
      const auto cutOff = [&](const auto& call) {
        ASSERT_OK(context.login(card().secret(sim::kUser)));
        reader().interruptAt(cut, mishap);
        call();
        if (!reader().cancelInterruption()) reader().reinsert();
      };
      cutOff([&] { context.changePin(card().secret(sim::kUser), newPin("the new PIN")); });
      cutOff([&] { context.importKey(kRsaKey, privateBlob(rsaKey(), kRsaKey.keySpec)); });
    }
  }
}

// What only some cards do, or all alike.
class SecretsOfOneCard : public Secrets {};
FOR_MODELS(SecretsOfOneCard, model.isStaticProfile());

TEST_P(SecretsOfOneCard, OfLinkedRoles) {
  cardAs<sim::md::MdCard>().linkPins();
  sim::Provider& context = bind();
  givePin(context);
  givePin(context);
  const Bytes key = newKey("the administrator's key", kAdminKeySize);
  EXPECT_OK(changeAuthenticator(context, L"admin", sim::factoryAdminKey(), key));
  search.seek("the derived PUK", card().secret(sim::kPukHolder));
  EXPECT_OK(changeAuthenticator(context, L"admin", key, newKey("the second key", kAdminKeySize)));
}

TEST_P(SecretsOfOneCard, OfSingleLogon) {
  sim::ClientService& service = startService();
  sandbox.set("General", "SingleLogon", 1);
  const ImportReplacement ordinaryUser(library(), "GetTokenInformation", ordinaryUsersToken);
  sim::Provider& context = bind();
  const Bytes pin = givePin(context);
  ASSERT_OK(context.putFile(kNoteFile, "for the user", UserReadWriteAc));
  ASSERT_EQ(service.state().pins[reader().name()].pin, pin);

  reader().resetCard();
  EXPECT_OK(bind().readFile(kNoteFile));
}

TEST_P(SecretsOfOneCard, OfThePinDialog) {
  constexpr sim::KeySlot kKey{kFreeContainer, AT_SIGNATURE};
  sim::Provider& context = bind();
  givePin(context);
  const Bytes pin = givePin(context, sim::kSigner);
  ASSERT_OK(context.generateKey(kKey, kRsaBits, sim::kSigner));
  ASSERT_OK(context.logout(sim::kSigner));

  sandbox.unset("General", "Silent");
  Screen screen;
  screen.then(typeAndConfirm({pin.begin(), pin.end()}));
  EXPECT_TRUE(signsWith(context, kKey));
  EXPECT_EQ(screen.windows().size(), 1U);
}

TEST_P(SecretsOfOneCard, OfAnInjectedKey) {
  sim::Provider server;
  ASSERT_OK(LibraryMemory::acquire(server));
  sim::Provider& context = bind();
  givePin(context);
  search.seek("the injected key", rsaKey());
  EXPECT_OK(injectKeyPair(context, *encryptedKeyPair(server)));
}

TEST_P(SecretsOfOneCard, OfTheKeyStore) {
  // One enciphered entry. That it is rubbish shows only once the store's key has been applied to it.
  sandbox.set(
      "General", "SMKeys",
      sim::join({sim::fromHex("0100 01 01 01 00"), sim::randomBytes(255 + 8), sim::fromHex("9400"), Bytes(0x94)}));
  cardAs<sim::md::MdCard>().useUntrustedKey();
  sim::Provider& context = connect();
  EXPECT_FALSE(LibraryMemory::acquire(context).ok() && context.login(pin()).ok() &&
               context.importKey(kRsaKey, privateBlob(rsaKey(), kRsaKey.keySpec)).ok());
  EXPECT_TRUE(readTraces(sandbox).has("sm_key_dencrypt"));
}

// The search can see a PIN, and it is the protection alone that hides the one of a login.
TEST_P(SecretsOfOneCard, ShowInThePoolAndNowhereElseWithoutProtection) {
  LibraryMemory::leaveProtectionIdle();
  givePin(bind());
  expectedFindings = search.findings();
  EXPECT_THAT(expectedFindings, testing::Contains(testing::StartsWith("the PIN of role 1 in")));
  EXPECT_THAT(expectedFindings, testing::Each(testing::HasSubstr("in the protected pool after")));
}

}  // namespace
}  // namespace support
