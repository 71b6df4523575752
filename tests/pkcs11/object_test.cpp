/*
 * Tests searches and attribute reads on token objects against a fake card that each test fills. An
 * object goes into card.objects, and obFind or obCreate wraps it in a PKCS_OBJECT kept with the
 * token; its engine handle is its position in that vector, counted from 1. The object's class
 * decides which attributes exist and supplies defaults, while the fake engine delivers what the
 * card holds. Changing flags, logins or objects between two calls shows which answers follow the
 * card.
 */
#include "pkcs11/object/handle.h"
#include "pkcs11/object/token_features.h"
#include "tests/pkcs11/token_fixture.h"

namespace vornik {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr CK_USER_TYPE kRole3 = CKU_VENDOR_DEFINED | 2;

FakeCard::Object privateKey(CK_USER_TYPE role = CKU_USER) {
  return {{{CKA_CLASS, CKO_PRIVATE_KEY}, {CKA_KEY_TYPE, CKK_RSA}, {CKA_PRIVATE, true}, {VKCKA_PIN_ROLE_ID, role}}};
}

FakeCard::Object data(const char* label) { return {{{CKA_CLASS, CKO_DATA}}, {{CKA_LABEL, text(label)}}}; }

FakeCard::Object feature(uint32_t type, std::map<uint32_t, uint32_t> numbers = {}) {
  // Inserting into a map leaves existing entries alone, so a class or feature type passed in
  // numbers would win over these.
  numbers.insert({{CKA_CLASS, CKO_HW_FEATURE}, {CKA_HW_FEATURE_TYPE, type}});
  return {numbers};
}

class ObjectTest : public TokenTest {
 protected:
  PKCS_OBJECT& add(const FakeCard::Object& object) {
    card.objects.push_back(object);
    // The size is taken after the push because handles count from 1: the first object gets 1, not
    // 0.
    return *obCreate(token, static_cast<uint32_t>(card.objects.size()));
  }

  PKCS_OBJECT* policyOf(CK_USER_TYPE role) {
    ATT_TEMPLATE search;
    ValueList found;
    EXPECT_EQ(
        tmplAddULongs(
            search, {{CKA_CLASS, CKO_HW_FEATURE}, {CKA_HW_FEATURE_TYPE, VKCKH_PIN_POLICY}, {VKCKA_PIN_ROLE_ID, role}}),
        kOk);
    tmplMarkExplicit(search, VKCKA_PIN_ROLE_ID);
    EXPECT_EQ(obFind(token, search, found), kOk);
    // Null means that the search worked and found nothing; a failed search is reported by the
    // expectation above.
    return found.empty() ? nullptr : obFindByHandle(token, found.begin()->value);
  }
};

TEST_F(ObjectTest, SearchMatchesValuesInTheEnginesOrderAndReusesItsObjects) {
  card.objects = {data("one"), data("one more"), feature(VKCKH_TOKEN_INFO), data("one"), data("on")};
  ATT_TEMPLATE search;
  // An empty template matches everything except the hardware feature, object 3, which has to be
  // asked for by class.
  EXPECT_THAT(find(search), ElementsAre(1, 2, 4, 5));
  ASSERT_EQ(tmplAddBytes(search, CKA_LABEL, text("one")), kOk);
  // The whole value has to agree, so neither the longer "one more" nor the shorter "on" matches.
  EXPECT_THAT(find(search), ElementsAre(1, 4));
  // Two searches leave five wrapped objects and not more, so known handles are used again. The
  // feature counts too, although neither search returned it.
  EXPECT_EQ(token.objects.size(), card.objects.size());

  card.searches = 0;
  EXPECT_THAT(find({{CKA_TOKEN, false}}), IsEmpty());
  // Everything on the card is a token object, so this search is answered as empty without asking
  // the engine.
  EXPECT_EQ(card.searches, 0);
}

TEST_F(ObjectTest, PrivateObjectsNeedTheirRoleOrAContainerSearch) {
  card.objects = {privateKey(), privateKey(kRole3)};
  EXPECT_THAT(find({{CKA_CLASS, CKO_PRIVATE_KEY}}), IsEmpty());
  // Searching by the container class lists the same two keys without a login.
  EXPECT_THAT(find({{CKA_CLASS, VKCKO_CONTAINER_KEY}}), ElementsAre(1, 2));

  card.objects[1].values[VKCKA_IMPORT_PIN] = card.rolePin;
  ATT_TEMPLATE withPin;
  ASSERT_EQ(tmplAddBytes(withPin, VKCKA_IMPORT_PIN, card.rolePin), kOk);
  // The object and the template carry the same PIN, yet nothing is found until the attribute is
  // marked explicit. Then object 2 appears although its role's login state has not been touched.
  EXPECT_THAT(find(withPin), IsEmpty());
  tmplMarkExplicit(withPin, VKCKA_IMPORT_PIN);
  EXPECT_THAT(find(withPin), ElementsAre(2));

  card.logins[kRole3] = LoginState::kLoggedIn;
  EXPECT_THAT(find({{CKA_CLASS, CKO_PRIVATE_KEY}}), ElementsAre(2));
  // Without a login requirement even object 1 shows, whose user role never logged in.
  card.flags[CKF_LOGIN_REQUIRED] = false;
  EXPECT_THAT(find({{CKA_CLASS, CKO_PRIVATE_KEY}}), ElementsAre(1, 2));
}

TEST_F(ObjectTest, ObjectWhosePrivacyNeedsALoginStaysPrivate) {
  PKCS_OBJECT& object = add(data("secret"));
  card.objects[0].failures[CKA_PRIVATE] = CKR_USER_NOT_LOGGED_IN;
  EXPECT_TRUE(obGetULong(object, CKA_PRIVATE));
  // Reads a second time because the first answer may be kept: the failed read must not turn into
  // "not private" later.
  EXPECT_TRUE(obGetULong(object, CKA_PRIVATE));
  EXPECT_THAT(find({{CKA_CLASS, CKO_DATA}}), IsEmpty());
}

TEST_F(ObjectTest, UnreadableObjectIsSkippedButALostCardEndsTheSearch) {
  card.objects = {data("x"), data("x")};
  ATT_TEMPLATE search;
  ASSERT_EQ(tmplAddBytes(search, CKA_LABEL, text("x")), kOk);
  // This failure concerns one object, so the search drops it and still succeeds with the other.
  card.objects[0].failures[CKA_LABEL] = kErrInvalidData;
  EXPECT_THAT(find(search), ElementsAre(2));

  // These failures concern the card or the memory rather than one object. The search returns them,
  // since a short list would look like a complete one.
  for (const Status failure : {kErrCardRemoved, kErrCommunication, kErrNoMemory}) {
    card.objects[0].failures[CKA_LABEL] = failure;
    ValueList found;
    EXPECT_EQ(obFind(token, search, found), failure);
  }
}

TEST_F(ObjectTest, ClassSuppliesDefaultsAndRefusesForeignAttributes) {
  PKCS_OBJECT& object = add(data("label"));
  EXPECT_TRUE(obGetULong(object, CKA_MODIFIABLE));
  EXPECT_EQ(obGetULong(object, VKCKA_PIN_ROLE_ID), CKU_USER);

  ByteArray<2> room{};
  ATT_TEMPLATE asked;
  ASSERT_EQ(tmplAddULongs(asked, {{CKA_SIGN, false}, {CKA_TOKEN, false}}), kOk);
  ASSERT_EQ(tmplAddRef(asked, CKA_LABEL, room), kOk);
  // One refused attribute decides the overall status but does not stop the others: CKA_SIGN is
  // foreign to a data object, the five-byte label does not fit into two bytes, and CKA_TOKEN still
  // gets its answer.
  EXPECT_EQ(obGetAttributeValue(object, asked), CKR_ATTRIBUTE_TYPE_INVALID);
  EXPECT_EQ(tmplFind(asked, CKA_LABEL)->status, CKR_BUFFER_TOO_SMALL);
  EXPECT_TRUE(tmplGetULong(asked, CKA_TOKEN));

  Buffer value;
  ASSERT_EQ(obGetAttributeAlloc(object, CKA_LABEL, value), kOk);
  EXPECT_EQ(asText(value), "label");
  // The card holds no such value, but the class knows the attribute, so the read succeeds with an
  // empty default.
  ASSERT_EQ(obGetAttributeAlloc(object, CKA_APPLICATION, value), kOk);
  EXPECT_TRUE(value.empty());

  uint32_t number = 0;
  // The same attribute that a data object answers is refused for a hardware feature. With the
  // unknown class 99 there is nothing to judge by, and even reading CKA_CLASS fails.
  EXPECT_EQ(obReadULong(add(feature(VKCKH_TOKEN_INFO)), CKA_TOKEN, number), CKR_ATTRIBUTE_TYPE_INVALID);
  EXPECT_EQ(obReadULong(add({{{CKA_CLASS, 99}}}), CKA_CLASS, number), CKR_FUNCTION_FAILED);
}

TEST_F(ObjectTest, RsaKeyTellsWhetherItWasGeneratedOnTheCard) {
  PKCS_OBJECT& key = add(privateKey());
  card.objects[0].values[CKA_PUBLIC_EXPONENT] = {1, 0, 1};
  for (const bool local : {true, false}) {
    // The key object stays the same while the card's answer changes, so the second round would
    // fail if the first answer were kept.
    card.objects[0].numbers[CKA_LOCAL] = local;
    ATT_TEMPLATE asked;
    for (const uint32_t type :
         {CKA_NEVER_EXTRACTABLE, CKA_ALWAYS_SENSITIVE, CKA_KEY_GEN_MECHANISM, CKA_PUBLIC_EXPONENT}) {
      ASSERT_EQ(tmplAdd(asked, type), kOk);
    }
    ASSERT_EQ(obGetAttributeValue(key, asked), kOk);
    // The fallback 9 is neither true nor false, so a missing answer cannot pass for either.
    EXPECT_EQ(tmplGetULong(asked, CKA_NEVER_EXTRACTABLE, 9), local);
    EXPECT_EQ(tmplGetULong(asked, CKA_ALWAYS_SENSITIVE, 9), local);
    // Mechanism 0 is RSA key pair generation in PKCS #11, so here zero is a real answer and not a
    // missing one.
    EXPECT_EQ(tmplGetULong(asked, CKA_KEY_GEN_MECHANISM), local ? 0 : CK_UNAVAILABLE_INFORMATION);
    EXPECT_EQ(tmplFind(asked, CKA_PUBLIC_EXPONENT)->length, 3U);
  }
}

TEST_F(ObjectTest, UserAndAdministratorEachHaveTheirOwnPolicyProxy) {
  // The card has no policy object of its own, only token information, so whatever policyOf finds
  // was made by the core.
  card.objects = {feature(VKCKH_TOKEN_INFO, {{VKCKA_HAS_SO, true}})};
  platform.set("PQ", "pqMinLen", 2);
  PKCS_OBJECT* const admin = policyOf(CKU_SO);
  ASSERT_TRUE(admin);
  // The configured minimum of 2 reaches neither proxy: the administrator's stays at 8 and the
  // user's at 4.
  EXPECT_EQ(obGetULong(*admin, VKCKA_PIN_MIN_LEN), 8U);

  // A user without an initialized PIN has no policy to show; the proxy appears once the flag is
  // set.
  card.flags[CKF_USER_PIN_INITIALIZED] = false;
  EXPECT_FALSE(policyOf(CKU_USER));
  card.flags[CKF_USER_PIN_INITIALIZED] = true;
  PKCS_OBJECT* const user = policyOf(CKU_USER);
  ASSERT_TRUE(user);
  EXPECT_EQ(obGetULong(*user, VKCKA_PIN_MIN_LEN), 4U);
  EXPECT_EQ(findPinPolicyObject(token), user);

  EXPECT_FALSE(policyOf(kRole3));
  platform.set("General", "MustChangeAdmin", 1);
  EXPECT_FALSE(policyOf(CKU_SO));
}

TEST_F(ObjectTest, StateHashFollowsTheMarker) {
  PKCS_OBJECT& info = add(feature(VKCKH_TOKEN_INFO));
  Buffer before;
  Buffer after;
  ASSERT_EQ(obGetAttributeAlloc(info, VKCKA_HASHVAL, before), kOk);
  // Nothing on the card changes between the two reads, so the difference in the hash can come only
  // from the marker.
  ++token.marker[0];
  ASSERT_EQ(obGetAttributeAlloc(info, VKCKA_HASHVAL, after), kOk);
  EXPECT_EQ(after.size(), 20U);
  EXPECT_FALSE(equalBytes(before, after));
}

TEST_F(ObjectTest, PinPadFlagFollowsTheReaderThenTheRolesConfiguration) {
  card.objects = {feature(VKCKH_PIN_CONFIG, {{VKCKA_PIN_ROLE_ID, CKU_USER}, {VKCKA_PIN_CHANGE, 1}}),
                  feature(VKCKH_PIN_CONFIG, {{VKCKA_PIN_ROLE_ID, CKU_SO}, {VKCKA_PIN_CHANGE, 0}})};
  const auto usesPinPad = [&](CK_USER_TYPE user) {
    bool pinPad = false;
    EXPECT_EQ(uiGetPinPadFlag(token, user, pinPad), kOk);
    return pinPad;
  };
  EXPECT_FALSE(usesPinPad(CKU_USER));
  // When the reader has no PIN pad the answer is settled, and the roles' configuration is not
  // searched for.
  EXPECT_EQ(card.searches, 0);
  card.flags[CKF_PROTECTED_AUTHENTICATION_PATH] = true;
  EXPECT_TRUE(usesPinPad(CKU_USER));
  EXPECT_FALSE(usesPinPad(CKU_SO));
  // No configuration object names this role, so the reader's flag decides alone.
  EXPECT_TRUE(usesPinPad(kRole3));
}

TEST_F(ObjectTest, CleaningATokenGivesItsHandlesBack) {
  const uint32_t handle = add(data("x")).handle;
  // The top four bits of a handle stay clear.
  EXPECT_LE(handle, 0x0FFFFFFFU);
  EXPECT_TRUE(pkcsHandleFind(handle));
  cleanToken(token);
  EXPECT_FALSE(pkcsHandleFind(handle));
}

}  // namespace
}  // namespace vornik
