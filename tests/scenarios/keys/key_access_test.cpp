// What a key needs before it is made or used: the login of its role, and perhaps a touch.
#include "sim/md/md_card.h"
#include "tests/support/import_replacement.h"
#include "tests/support/keys.h"
#include "tests/support/scenario.h"

namespace {

using namespace sim;
using namespace support;

// Drives key generation, signing, decryption and key agreement through the provider in different
// login states and compares the status each call returns. One fixture repeats its tests over the
// card models, the other starts from one model and switches it by name where a test needs that.
// Both hold a dialog replacement that answers at once, so a missing PIN ends in a status and not
// in a waiting window. A login outlasts the call that made it, so the order of login, logout and
// key use within a test is what the test is about.
constexpr KeySlot kExchange{0, AT_KEYEXCHANGE};
constexpr KeySlot kSignature{1, AT_SIGNATURE};
constexpr KeySlot kEcdsa{2, AT_ECDSA_P256};
constexpr KeySlot kEcdh{3, AT_ECDHE_P256};

// A person who is asked for a missing PIN, and cancels.
ImportReplacement cancelPrompts(HMODULE library) {
  // The unary plus turns the lambda into a plain function pointer with the signature of the
  // replaced function, which works only as long as it captures nothing.
  return {library, "DialogBoxParamW", +[](HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM) -> INT_PTR { return IDCANCEL; }};
}

ResultCode trySigning(Provider& provider, KeySlot key) {
  // A SHA-256 digest is 32 bytes long. Its content is arbitrary, as only the status is looked at.
  return provider.sign(key, Hash::kSha256, Bytes(32, 1)).status;
}

class KeyAccess : public ModelScenario {
 protected:
  const ImportReplacement person = cancelPrompts(library());
};
FOR_EVERY_MODEL(KeyAccess);

TEST_P(KeyAccess, WithoutALoginKeysAreOnlyLookedAt) {
  EXPECT_STATUS(provider().generateKey(kExchange, 2048), SCARD_W_SECURITY_VIOLATION);
  EXPECT_STATUS(provider().generateKey(kEcdsa, 256), SCARD_W_SECURITY_VIOLATION);
  ASSERT_OK(login());
  ASSERT_OK(provider().generateKey(kExchange, 2048));
  ASSERT_OK(provider().logout());

  // Encrypting takes only the public key, so this must work although the user has just logged out.
  const Bytes cryptogram = PublicKey(provider(), kExchange).encrypt(bytesOf("secret"));
  EXPECT_STATUS(trySigning(provider(), kExchange), SCARD_W_SECURITY_VIOLATION);
  EXPECT_STATUS(provider().decrypt(0, cryptogram), SCARD_W_SECURITY_VIOLATION);
  EXPECT_STATUS(provider().deleteContainer(0), SCARD_W_SECURITY_VIOLATION);

  // The administrator's login must not open the user's key, so the refusal is the same as with no
  // login.
  ASSERT_OK(login(ROLE_ADMIN));
  EXPECT_STATUS(trySigning(provider(), kExchange), SCARD_W_SECURITY_VIOLATION);
  ASSERT_OK(login());
  EXPECT_EQ(*provider().decrypt(0, cryptogram), bytesOf("secret"));
  EXPECT_EQ(card().triesLeft(kUser), 5);
}

// An interface before version 7 cannot name the role of a new key.
class KeyOfARole : public KeyAccess {};

FOR_MODELS(KeyOfARole, model.roles >= kSigner && model.name != "net6");

TEST_P(KeyOfARole, IsUsedByThatRoleAlone) {
  std::vector<KeySlot> keys = {kSignature};
  // A model without P-256 runs the test with the RSA key alone.
  if (model().hasCurve(256)) keys.push_back(kEcdsa);
  ASSERT_OK(login());
  ASSERT_OK(login(kSigner));
  for (const KeySlot key : keys) ASSERT_OK(provider().generateKey(key, isRsaSpec(key.keySpec) ? 2048 : 256, kSigner));
  // Only the signer logs out. The user is still logged in when signing is refused below, which
  // shows that the user's login does not stand in for the signer's.
  ASSERT_OK(provider().logout(kSigner));

  for (const KeySlot key : keys) {
    EXPECT_EQ(*as<PIN_ID>(provider().getContainerProperty(key.container, CCP_PIN_IDENTIFIER)), PIN_ID{kSigner});
    EXPECT_STATUS(trySigning(provider(), key), SCARD_W_SECURITY_VIOLATION);
  }
  ASSERT_OK(provider().logout());
  for (const KeySlot key : keys) {
    // Now the signer is logged in without the user. The login is repeated for each key, so the
    // test also holds where one login serves a single signature.
    ASSERT_OK(login(kSigner));
    EXPECT_TRUE(signsWith(provider(), key));
  }
}

class KeyUse : public Scenario {
 protected:
  md::MdCard& mdCard() { return cardAs<md::MdCard>(); }

  const ImportReplacement person = cancelPrompts(library());
};

TEST_F(KeyUse, AStaticProfileGivesItsSignersKeysOnlyWithTheSignersLogin) {
  useModel("cc");
  ASSERT_OK(login());
  for (const BYTE container : {1, 2, 3}) ASSERT_OK(provider().generateKey({container, AT_SIGNATURE}, 2048));

  // The user's own are all taken now.
  const KeySlot fourth{4, AT_SIGNATURE};
  EXPECT_STATUS(provider().generateKey(fourth, 2048), SCARD_W_SECURITY_VIOLATION);
  // Container 1 already holds a key from the loop above. Both attempts to give it to another role
  // must fail before that key is lost.
  EXPECT_FALSE(provider().generateKey(kSignature, 2048, kSigner).ok());
  EXPECT_STATUS(provider().generateKey(kSignature, 2048, kPukHolder), SCARD_E_INVALID_PARAMETER);
  EXPECT_TRUE(signsWith(provider(), kSignature)) << "the key that was to be replaced";

  ASSERT_OK(login(kSigner));
  ASSERT_OK(provider().generateKey(fourth, 2048));
  // No role was passed to generateKey(), so the signer's role comes from the container itself.
  EXPECT_EQ(*as<PIN_ID>(provider().getContainerProperty(fourth.container, CCP_PIN_IDENTIFIER)), PIN_ID{kSigner});
  EXPECT_TRUE(signsWith(provider(), fourth));
}

TEST_F(KeyUse, APinThatIsAlwaysAskedForServesOnce) {
  ASSERT_OK(login());
  ASSERT_OK(provider().generateKey(kExchange, 2048));
  ASSERT_OK(provider().generateKey(kEcdsa, 256));
  ASSERT_OK(login(ROLE_ADMIN));
  // The record is read, changed in one field and written back, so the other settings of the PIN
  // stay as they were.
  PIN_INFO info = *provider().pinInfo(ROLE_USER);
  info.PinCachePolicy.PinCachePolicyType = PinCacheAlwaysPrompt;
  ASSERT_OK(provider().setProperty(CP_CARD_PIN_INFO, Input::of(info), ROLE_USER));
  ASSERT_OK(provider().logout(ROLE_ADMIN));

  for (const KeySlot key : {kExchange, kEcdsa}) {
    // The signature in the round before used up its login, so each key needs a new one.
    ASSERT_OK(login());
    EXPECT_TRUE(signsWith(provider(), key));
    // This asks the simulated card and not the library, so the logout must really have reached the
    // card.
    EXPECT_FALSE(card().isLoggedIn(kUser));
    EXPECT_STATUS(trySigning(provider(), key), SCARD_W_SECURITY_VIOLATION);
  }
  ASSERT_OK(login());
  EXPECT_OK(provider().decrypt(0, PublicKey(provider(), kExchange).encrypt(bytesOf("secret"))));
  EXPECT_FALSE(card().isLoggedIn(kUser));
}

TEST_F(KeyUse, ATouchKeyWorksOnlyWhenTouched) {
  mdCard().enableTouchKeys(true, true);
  ASSERT_OK(login());
  ASSERT_OK(provider().generateKey(kExchange, 2048));
  ASSERT_OK(provider().generateKey(kEcdsa, 256));
  ASSERT_OK(provider().generateKey(kEcdh, 256));
  const Bytes cryptogram = PublicKey(provider(), kExchange).encrypt(bytesOf("secret"));

  // Keys, login and cryptogram are the same in both rounds, so the sensor alone decides between
  // SCARD_E_CANCELLED and success.
  for (const bool touched : {false, true}) {
    mdCard().setSensorTouched(touched);
    const ResultCode expected = touched ? ERROR_SUCCESS : SCARD_E_CANCELLED;
    EXPECT_STATUS(trySigning(provider(), kExchange), expected);
    EXPECT_STATUS(trySigning(provider(), kEcdsa), expected);
    EXPECT_STATUS(provider().decrypt(0, cryptogram), expected);
    EXPECT_STATUS(agree(provider(), kEcdh.container, EcKey::generate(256)), expected);
  }
}

TEST_F(KeyUse, OnlyTheConfiguredKindOfKeyNeedsATouch) {
  mdCard().enableTouchKeys(true, false);
  mdCard().setSensorTouched(false);
  ASSERT_OK(login());
  ASSERT_OK(provider().generateKey(kEcdsa, 256));
  ASSERT_OK(provider().generateKey(kEcdh, 256));
  EXPECT_STATUS(trySigning(provider(), kEcdsa), SCARD_E_CANCELLED);
  // The sensor is untouched for both signatures, so the different outcome comes from the kind of
  // key and not from the operation.
  EXPECT_TRUE(signsWith(provider(), kEcdh));
}

TEST_F(KeyUse, ACardWithoutTouchKeysIsAskedOnce) {
  useModel("older");
  ASSERT_OK(login());
  ASSERT_OK(provider().generateKey(kExchange, 2048));
  ASSERT_TRUE(signsWith(provider(), kExchange));
  // Drops the commands of the first signature, which may still ask the card about touch keys. The
  // count of zero then speaks for the second one alone.
  mdCard().clearLog();
  ASSERT_TRUE(signsWith(provider(), kExchange));
  EXPECT_EQ(mdCard().countCommands(md::ins::kGetDataOdd), 0U);
}

}  // namespace
