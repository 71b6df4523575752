// The engine's operations on roles that no entry of the minidriver reaches.
#include <openssl/evp.h>

#include "ostrel/channel/mutual_auth.h"
#include "ostrel/roles/links.h"
#include "ostrel/roles/login.h"
#include "ostrel/roles/operation_roles.h"
#include "ostrel/roles/pin_cache.h"
#include "ostrel/roles/pin_check.h"
#include "ostrel/roles/role_value.h"
#include "pkcs11/object/template.h"
#include "property/property.h"
#include "sim/common/bytes.h"
#include "sim/md/md_card.h"
#include "sim/md/protocol.h"
#include "sim/provider/provider.h"
#include "tests/ostrel/bound_token.h"

namespace vornik {
namespace {

const sim::Bytes kNewPin = sim::bytesOf("730591");
const sim::Bytes kNewAdminKey = sim::fromHex("0123456789ABCDEF 23456789ABCDEF01 456789ABCDEF0123");
constexpr CK_USER_TYPE kSigner = 0x80000002;

class RoleOperations : public BoundToken {
 protected:
  explicit RoleOperations(std::string_view modelName = "plus") { useModel(modelName); }

  sim::md::MdCard& card() { return cardAs<sim::md::MdCard>(); }

  sim::Bytes userPin() const { return sim::bytesOf(pin()); }

  const sim::Bytes adminKey = sim::bytesOf(sim::factoryAdminKey());
};

TEST_F(RoleOperations, ACachedPinLogsInAgainButIsTriedOnlyOnce) {
  ASSERT_EQ(engine().setRolePin(token(), kSigner, {userPin(), kNewPin}, kKeepRetryCount), kOk);
  ASSERT_EQ(engine().loginUser(token(), userPin()), kOk);
  ASSERT_EQ(engine().setRolePin(token(), kSigner, {kNewPin, userPin()}, kKeepRetryCount), kOk);
  ASSERT_FALSE(card().isLoggedIn(sim::kSigner));
  EXPECT_EQ(osr_ensureLoginRole(token(), kSignRole, Ensure::kVerify), kOk);
  EXPECT_TRUE(card().isLoggedIn(sim::kSigner));

  ASSERT_EQ(engine().setRolePin(token(), kSigner, {userPin(), kNewPin}, kKeepRetryCount), kOk);
  card().setSecret(sim::kSigner, sim::bytesOf("changed"));
  const int limit = card().triesLeft(sim::kSigner);
  EXPECT_EQ(osr_ensureLoginRole(token(), kSignRole, Ensure::kVerify), kErrWrongPin);
  EXPECT_EQ(osr_ensureLoginRole(token(), kSignRole, Ensure::kVerify), kOk);
  EXPECT_EQ(card().triesLeft(sim::kSigner), limit - 1);

  EXPECT_EQ(engine().logout(token(), kAllUsers), kOk);
  EXPECT_FALSE(card().isLoggedIn(sim::kUser));
  EXPECT_EQ(engine().logout(token(), kAllUsers), CKR_USER_NOT_LOGGED_IN);
}

// A session PIN that stands for an entry on the PIN pad, as the library presents it by itself whenever an operation
// needs the user and the card has forgotten the login.
SessionPin cacheSessionPin(PkcsToken& token, ByteView pin) {
  SessionPin sessionPin;
  EXPECT_EQ(osr_genMsSession(token, ROLES_PIN_USER, pin, sessionPin), kOk);
  EXPECT_EQ(osr_cacheLoginPin(token, ROLES_PIN_USER, sessionPin), kOk);
  return sessionPin;
}

bool isSessionPinVerify(const sim::md::LogEntry& entry) { return entry.command.p1 == 0xFE; }

TEST_F(RoleOperations, ACachedSessionPinLeavesTheChannelAsItWas) {
  withToken([&](PkcsToken& token) { return cacheSessionPin(token, userPin()); });
  reader().resetCard();
  PkcsToken& bound = token();

  ASSERT_EQ(osr_openSM(bound), kOk);
  card().clearLog();
  EXPECT_EQ(osr_ensureLoginRole(bound, ROLES_PIN_USER, Ensure::kVerify), kOk);
  EXPECT_TRUE(card().isLoggedIn(sim::kUser));
  EXPECT_TRUE(bound.osr.isOnMA);
  ASSERT_TRUE(std::ranges::any_of(card().log(), isSessionPinVerify));
  EXPECT_TRUE(std::ranges::all_of(card().log(), [](const auto& entry) { return sim::md::isSecured(entry.command); }));
}

class GuardedPinOperations : public RoleOperations {
 protected:
  GuardedPinOperations() : RoleOperations("contactless") {}
};

TEST_F(GuardedPinOperations, ACachedSessionPinGoesAsThePinWould) {
  withToken([&](PkcsToken& token) { return cacheSessionPin(token, userPin()); });
  reader().resetCard();
  PkcsToken& bound = token();

  card().clearLog();
  EXPECT_EQ(osr_ensureLoginRole(bound, ROLES_PIN_USER, Ensure::kVerify), kOk);
  EXPECT_TRUE(card().isLoggedIn(sim::kUser));
  const auto& log = card().log();
  const auto verify = std::ranges::find_if(log, isSessionPinVerify);
  ASSERT_NE(verify, log.end());
  EXPECT_TRUE(sim::md::isSecured(verify->command));
  EXPECT_FALSE(bound.osr.isOnMA);  // closed again, as after the PIN
}

TEST_F(RoleOperations, TheAdministratorSetsAPinThatMustBeChanged) {
  card().setPinPolicy(sim::kUser, {.minLength = 6});
  ASSERT_EQ(engine().loginSo(token(), adminKey), kOk);
  EXPECT_EQ(engine().initPin(token(), {sim::bytesOf("12345")}, {}), CKR_PIN_LEN_RANGE);
  ASSERT_EQ(engine().initPin(token(), {.pin = kNewPin, .toBeChange = true}, {}), kOk);
  EXPECT_EQ(engine().loginUser(token(), kNewPin), CKR_PIN_EXPIRED);

  uint32_t flags = 0;
  int quality = 0;
  ASSERT_EQ(engine().evaluatePinRole(token(), nullptr, sim::bytesOf("135"), flags, &quality), kOk);
  EXPECT_EQ(flags, VKCKF_PIN_MUST_CHANGE | VKCKF_PIN_MIN_LEN);
  EXPECT_EQ(quality, 50);
}

TEST_F(RoleOperations, WithSeveralSlotsTheOfficerIsWhoeverUnblocksTheUser) {
  constexpr size_t kUnblockRolesOfUser = 3;
  sim::Bytes roles = *card().file(sim::md::file::kRoles);
  roles[kUnblockRolesOfUser] = ROLES_PIN_USER | ROLES_PIN_5;
  card().setFile(sim::md::file::kRoles, roles);
  ASSERT_FALSE(token().adminLogin);  // binding has defined the settings
  ASSERT_EQ(vkPropSetThreadInt(kPropMultiSlotSupport, 1), kOk);

  ASSERT_EQ(engine().loginSo(token(), userPin()), kOk);
  EXPECT_TRUE(card().isLoggedIn(5));
  ASSERT_EQ(engine().setSoPin(token(), {userPin(), kNewPin}), kOk);
  EXPECT_EQ(card().secret(5), kNewPin);
}

TEST_F(RoleOperations, AKeyWithoutARoleLogsNobodyIn) {
  EXPECT_EQ(osr_LoginRole(token(), ROLES_NONE, userPin()), CKR_USER_TYPE_INVALID);
}

class CcOperations : public RoleOperations {
 protected:
  CcOperations() : RoleOperations("cc") {}

  // As if the update of the link with that index had been cut off.
  void breakLink(size_t index, LinkState state = kLinkUpdating) {
    constexpr size_t kFirstState = 4;
    constexpr size_t kRecordSize = 43;
    sim::Bytes links = *card().file(sim::md::file::kPinLinks);
    links[kFirstState + index * kRecordSize] = state;
    card().setFile(sim::md::file::kPinLinks, links);
  }

  CcLinkStatus linkStatus() {
    CcLinkStatus status{};
    EXPECT_EQ(osr_pinLinkGetCCStatus(token(), status), kOk);
    return status;
  }

  void expectBothPins(const sim::Bytes& expected) {
    EXPECT_EQ(card().secret(sim::kUser), expected);
    EXPECT_EQ(card().secret(sim::kSigner), expected);
    EXPECT_EQ(linkStatus(), kCcLinked);
  }
};

TEST_F(CcOperations, AResponseWithTheMaskedPukUnblocksBothLinkedRoles) {
  card().linkPins();
  card().setTriesLeft(sim::kUser, 0);
  card().setTriesLeft(sim::kSigner, 0);
  ByteArray<kChallengeSize> challenge{};
  ASSERT_EQ(engine().unlockGetChallenge(token(), challenge), kOk);
  const sim::Bytes response = sim::responseTo(challenge, adminKey);
  sim::Bytes puk = card().secret(sim::kPukHolder);
  xorBytes(puk, sim::join({challenge, response}));

  EXPECT_EQ(engine().unlockComplete(token(), response, {kNewPin}, CKU_USER), CKR_ARGUMENTS_BAD);
  ASSERT_EQ(engine().unlockComplete(token(), sim::join({response, puk}), {kNewPin}, CKU_USER), kOk);
  expectBothPins(kNewPin);
  EXPECT_FALSE(card().isLoggedIn(sim::kAdmin) || card().isLoggedIn(sim::kPukHolder));
}

TEST_F(CcOperations, TheAdministratorSetsBothLinkedPins) {
  card().linkPins();
  breakLink(1);
  EXPECT_EQ(linkStatus(), kCcUserUpdating);
  ASSERT_EQ(engine().loginSo(token(), adminKey), kOk);
  ASSERT_EQ(engine().initPin(token(), {kNewPin}, {}), kOk);
  expectBothPins(kNewPin);
}

TEST_F(CcOperations, TheAdministratorRepairsTheUsersLink) {
  card().linkPins();
  breakLink(1);
  card().setSecret(sim::kSigner, sim::bytesOf("half done"));
  ASSERT_EQ(engine().repairLinkRole(token(), CKU_USER, {adminKey, kNewPin}, {}), kOk);
  expectBothPins(kNewPin);
  EXPECT_EQ(engine().repairLinkRole(token(), CKU_USER, {adminKey, kNewPin}, {}), CKR_FUNCTION_FAILED);
}

// The parameter says how many of the two values had been changed.
class AdminLinkRepair : public CcOperations, public testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(, AdminLinkRepair, testing::Values(0, 1, 2));

TEST_P(AdminLinkRepair, FinishesTheUpdateWhereverItStopped) {
  card().linkPins();
  sim::md::MdCard finished = card();
  finished.setSecret(sim::kAdmin, kNewAdminKey);
  finished.linkPins();
  if (GetParam() >= 1) card().setSecret(sim::kAdmin, kNewAdminKey);
  if (GetParam() >= 2) card().setSecret(sim::kPukHolder, finished.secret(sim::kPukHolder));
  breakLink(0);
  EXPECT_EQ(engine().loginUser(token(), userPin()), CKR_DEVICE_ERROR);

  EXPECT_EQ(engine().repairLinkRole(token(), CKU_SO, {adminKey, kNewAdminKey}, {userPin(), {}}), CKR_ARGUMENTS_BAD);
  ASSERT_EQ(engine().repairLinkRole(token(), CKU_SO, {adminKey, kNewAdminKey}, {}), kOk);
  EXPECT_EQ(card().secret(sim::kAdmin), kNewAdminKey);
  EXPECT_EQ(card().secret(sim::kPukHolder), finished.secret(sim::kPukHolder));
  EXPECT_FALSE(card().isLoggedIn(sim::kAdmin) || card().isLoggedIn(sim::kPukHolder));
  EXPECT_EQ(engine().loginUser(token(), userPin()), kOk);
}

TEST_F(CcOperations, ARepairThatIsToldTheOldPukBringsItIntoTheLink) {
  card().linkPins();
  sim::md::MdCard finished = card();
  finished.setSecret(sim::kAdmin, kNewAdminKey);
  finished.linkPins();
  const sim::Bytes puk = sim::bytesOf("24681357");
  card().setSecret(sim::kPukHolder, puk);
  breakLink(0, kLinkUpdatingOldPuk);

  EXPECT_EQ(engine().repairLinkRole(token(), CKU_SO, {adminKey, kNewAdminKey}, {}), CKR_ARGUMENTS_BAD);
  ASSERT_EQ(engine().repairLinkRole(token(), CKU_SO, {adminKey, kNewAdminKey}, {puk, {}}), kOk);
  EXPECT_EQ(card().secret(sim::kPukHolder), finished.secret(sim::kPukHolder));
  EXPECT_EQ(linkStatus(), kCcLinked);
}

TEST_F(CcOperations, ARepairThatIsToldANewPukEndsTheLink) {
  card().linkPins();
  const sim::Bytes oldPuk = card().secret(sim::kPukHolder);
  breakLink(0, kLinkUpdatingNewPuk);
  ASSERT_EQ(engine().repairLinkRole(token(), CKU_SO, {adminKey, kNewAdminKey}, {oldPuk, kNewPin}), kOk);
  EXPECT_EQ(card().secret(sim::kAdmin), kNewAdminKey);
  EXPECT_EQ(card().secret(sim::kPukHolder), kNewPin);
  EXPECT_EQ(linkStatus(), kCcUnlinked);
}

TEST_F(CcOperations, ALinkWithASaltOfItsOwnStretchesThePassphraseWithIt) {
  PIN_LINK_CONFIG config;
  PIN_LINK_REC& link =
      config.pinLink[0] = {kDeriveOwnSalt, kDeriveFromSource, kLinkValid, ROLES_PIN_ADMIN, kPukRole, 77};
  link.salt.fill(0x5A);
  const std::string passphrase = "a passphrase";
  sim::Bytes key(kAdminKeySize);
  PKCS5_PBKDF2_HMAC(passphrase.c_str(), -1, link.salt.data(), link.salt.size(), link.iter, EVP_sha256(), kAdminKeySize,
                    key.data());
  card().setSecret(sim::kAdmin, key);
  card().linkPins();
  sim::Bytes file = *card().file(sim::md::file::kPinLinks);
  ByteWriter out(file);
  writeLinkFile(config, out);
  card().setFile(sim::md::file::kPinLinks, file);

  EXPECT_EQ(engine().loginSo(token(), asBytes(passphrase)), kOk);
  EXPECT_TRUE(card().isLoggedIn(sim::kAdmin) && card().isLoggedIn(sim::kPukHolder));

  AdminKey derived;
  ASSERT_EQ(osr_MakeCurrentAdminKeyValue(token(), asBytes(passphrase), derived), kOk);
  EXPECT_EQ(sim::bytesOf(ByteView(derived)), key);
}

TEST_F(CcOperations, OnlyASignatureKeyCanBeTheSigners) {
  const struct {
    CK_USER_TYPE owner;
    bool decrypts;
    Status status;
    size_t roles;
  } kCases[] = {
      {CKU_USER, true, kOk, 1},
      {kSigner, false, kOk, 2},
      {kSigner, true, CKR_ATTRIBUTE_VALUE_INVALID, 0},
      {CKU_SO, false, CKR_ATTRIBUTE_VALUE_INVALID, 0},
      {2, false, CKR_TEMPLATE_INCONSISTENT, 0},
  };
  for (const auto& [owner, decrypts, status, count] : kCases) {
    ATT_TEMPLATE privateKey;
    ATT_TEMPLATE publicKey;
    ASSERT_EQ(tmplAddULongs(privateKey, {{CKA_CLASS, CKO_PRIVATE_KEY},
                                         {CKA_KEY_TYPE, CKK_RSA},
                                         {CKA_SIGN, true},
                                         {CKA_DECRYPT, decrypts},
                                         {VKCKA_PIN_ROLE_ID, owner}}),
              kOk);
    ASSERT_EQ(tmplAddULong(publicKey, CKA_MODULUS_BITS, 2048), kOk);
    Vector<CK_USER_TYPE> roles;
    EXPECT_EQ(engine().getOperationLoginRole(token(), kOperationGenerateKeyPair, privateKey, &publicKey, roles),
              status);
    EXPECT_EQ(roles.size(), count) << owner;
  }
}

}  // namespace
}  // namespace vornik
