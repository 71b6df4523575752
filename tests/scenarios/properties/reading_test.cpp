// What the properties of a new card answer.

#include "sim/md/md_card.h"
#include "tests/scenarios/properties/values.h"
#include "tests/support/scenario.h"

namespace properties {
namespace {

using namespace sim;
using namespace support;

struct Case {
  const wchar_t* name;
  DWORD flags;
  Result<Bytes> expected;
};

Result<Bytes> gives(Bytes value) { return {ERROR_SUCCESS, std::move(value)}; }
Result<Bytes> givesWords(std::initializer_list<size_t> values) { return gives(words(values)); }
const Result<Bytes> kInvalid = {SCARD_E_INVALID_PARAMETER};
const Result<Bytes> kUnsupported = {SCARD_E_UNSUPPORTED_FEATURE};
const Result<Bytes> kMissing = {SCARD_E_FILE_NOT_FOUND};

class Reading : public ModelScenario {
 protected:
  ResultCode get(const Case& asked, BYTE* buffer, size_t size, DWORD& length) {
    return provider().call(&CARD_DATA::pfnCardGetProperty, asked.name, buffer, static_cast<DWORD>(size), &length,
                           asked.flags);
  }

  // The value in a buffer of its size, the size alone, and a buffer that is one byte short.
  void check(std::initializer_list<Case> cases) {
    for (const Case& asked : cases) {
      SCOPED_TRACE(testing::Message() << asked.name << ", flags " << asked.flags);
      const Bytes& value = asked.expected.value;
      const Bytes untouched(asked.expected.ok() ? value.size() : 64, 0xCD);
      Bytes buffer = untouched;
      DWORD length = 0;
      EXPECT_EQ(get(asked, buffer.data(), buffer.size(), length), asked.expected.status);
      EXPECT_EQ(buffer, asked.expected.ok() ? value : untouched);
      EXPECT_EQ(length, value.size());
      if (asked.expected.ok()) checkSizeAlone(asked);
    }
  }

  void checkSizeAlone(const Case& asked) {
    const size_t size = asked.expected.value.size();
    Bytes buffer(size, 0xCD);
    DWORD length = 0;
    EXPECT_STATUS(get(asked, buffer.data(), size - 1, length), SCARD_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(length, size);
    EXPECT_EQ(buffer, Bytes(size, 0xCD));

    length = 0;
    const bool needsBuffer = asked.name == std::wstring_view(CP_CARD_PIN_INFO);
    EXPECT_STATUS(get(asked, nullptr, 0, length), needsBuffer ? SCARD_E_INVALID_PARAMETER : ERROR_SUCCESS);
    EXPECT_EQ(length, needsBuffer ? 0 : size);
  }

  Bytes version() const {
    const Version& version = model().version;
    const auto byte = [](int value) { return static_cast<uint8_t>(value); };
    if (model().isNet()) return {byte(version.major), byte(version.minor), 0, 0};
    return {byte(version.major + 3), byte(version.minor + 3), byte(version.build), byte(version.letter - 'A' + 1)};
  }
};
FOR_EVERY_MODEL(Reading);

TEST_P(Reading, TheCard) {
  const Bytes id = card().cardId();
  const size_t free = card().freeMemory();
  const bool net = model().isNet();
  const auto touch = net || model().isVirtual ? gives({0, 0}) : kUnsupported;
  const auto kept = net ? gives({0}) : kInvalid;
  check({
      {CP_CARD_GUID, 0, gives(id)},
      {CP_CARD_SERIAL_NO, 0, gives({id.begin() + 4, id.end()})},
      {L"Card Version", 0, gives(version())},
      {CP_CARD_FREE_SPACE, 0, givesWords({1, free, 15, 15})},
      {L"Card Free Memory", 0, givesWords({free})},
      {CP_CARD_CAPABILITIES, 0, givesWords({1, FALSE, TRUE})},
      {CP_CARD_READ_ONLY, 0, givesWords({FALSE})},
      {CP_CARD_CACHE_MODE, 0, givesWords({CP_CACHE_MODE_GLOBAL_CACHE})},
      {CP_SUPPORTS_WIN_X509_ENROLLMENT, 0, givesWords({TRUE})},
      {CP_PARENT_WINDOW, 9, gives(Bytes(8))},
      {L"Card PKI Off", 0, gives({0})},
      {L"Card Touch Sense Feature", 0, touch},
      {L"Container OBKG", 14, givesWords({FALSE, FALSE})},
      {L"Container OBKG", 15, kInvalid},
      {L"Card Data Everyone", 0, kept},
      {L"Card Data User", 0, net ? kMissing : kInvalid},
      {L"Card Data Admin", 0, net ? kMissing : kInvalid},
      {L"Card Cache", 0, kept},
      {L"Unblock FP Synchro", 0, kept},
      {L"Card Serialization", 0, kept},
      {L"Card Deserialization", 0, kept},
      {L"Card Zap Data", 0, kInvalid},
      {L"card identifier", 0, kInvalid},
      {L"", 0, kInvalid},
  });
  for (const wchar_t* name :
       {CP_CARD_GUID, CP_CARD_SERIAL_NO, CP_CARD_FREE_SPACE, CP_CARD_CAPABILITIES, CP_CARD_READ_ONLY,
        CP_CARD_CACHE_MODE, CP_SUPPORTS_WIN_X509_ENROLLMENT, CP_CARD_LIST_PINS, CP_CARD_AUTHENTICATED_STATE}) {
    check({{name, 1, kInvalid}});
  }
}

TEST_P(Reading, ThePins) {
  const bool net = model().isNet();
  const Bytes user = words({6, AlphaNumericPinType, PrimaryCardPin, 0x02, 0x04, 6, PinCacheNormal, 0, 0});
  const Bytes policy = fromHex(net ? "05 04 FF 1F FF FF 01 00 01 00 00 00 FF FF"  //
                                   : "05 04 10 1F FF FF 01 00 01 00 00 00 FF FF 00 00");
  const size_t pins = model().isVirtual ? 0x07 : model().isStaticProfile() ? 0x1F : 0xFF;
  check({
      {CP_CARD_LIST_PINS, 0, givesWords({pins})},
      {CP_CARD_AUTHENTICATED_STATE, 0, givesWords({1})},
      {CP_CARD_PIN_INFO, ROLE_USER, gives(user)},
      {CP_CARD_PIN_INFO, ROLE_ADMIN, givesWords({6, ChallengeResponsePinType, AdministratorPin, 0x04, 0, 6, 0, 0, 0})},
      {L"PIN Information Extended", ROLE_USER, gives(join({user, words({0x00010001})}))},
      {CP_CARD_PIN_STRENGTH_VERIFY, ROLE_USER, givesWords({model().sessionPins ? 3u : 1u})},
      {CP_CARD_PIN_STRENGTH_VERIFY, ROLE_ADMIN, givesWords({1})},
      {CP_CARD_PIN_STRENGTH_VERIFY, 3, givesWords({net ? 3u : 1u})},
      {CP_CARD_PIN_STRENGTH_CHANGE, ROLE_USER, kUnsupported},
      {CP_CARD_PIN_STRENGTH_UNBLOCK, ROLE_USER, kUnsupported},
      {L"PIN Policy", ROLE_USER, isNet6(model()) ? kMissing : gives(policy)},
      {L"PIN Try Counter", ROLE_USER, givesWords({5})},
      {L"Change PIN First", ROLE_USER, givesWords({FALSE})},
      {L"PIN Check", ROLE_USER, kInvalid},
  });
  for (const wchar_t* name : {CP_CARD_PIN_INFO, L"PIN Information Extended", CP_CARD_PIN_STRENGTH_VERIFY,
                              CP_CARD_PIN_STRENGTH_CHANGE, L"PIN Policy", L"PIN Try Counter", L"Change PIN First"}) {
    check({{name, 0, kInvalid}, {name, 8, kInvalid}});
  }
}

TEST_P(Reading, TheKeys) {
  constexpr size_t kLeast = 2048;  // by the crypto policy, on cards that can do less too
  const size_t most = model().maxRsaBits;
  const auto curve = [&](size_t bits) {
    return model().hasCurve(bits) ? givesWords({1, bits, bits, bits, 1}) : kUnsupported;
  };
  const auto injection = [&](Bytes value) { return isNet6(model()) ? kMissing : gives(std::move(value)); };
  const bool net = model().isNet();
  check({
      {CP_CARD_KEYSIZES, AT_KEYEXCHANGE, givesWords({1, kLeast, 2048, most, most - kLeast > 1024 ? 1024u : 0u})},
      {CP_CARD_KEYSIZES, AT_ECDSA_P256, curve(256)},
      {CP_CARD_KEYSIZES, AT_ECDHE_P521, curve(521)},
      {CP_CARD_KEYSIZES, 0, kInvalid},
      {CP_CARD_KEYSIZES, 9, kInvalid},
      {L"Import Allowed", 0, givesWords({TRUE})},
      {L"Import Change Allowed", 0, givesWords({net})},
      {CP_KEY_IMPORT_SUPPORT, 0,
       givesWords({isNet6(model()) ? 0u
                   : net           ? 11u
                                   : 15u})},
      {CP_ENUM_ALGORITHMS, 1, injection(net ? multiString({L"3DES", L"3DES_112", L"AES"}) : multiString({L"AES"}))},
      {CP_CHAINING_MODES, 0, injection(multiString({L"ChainingModeCBC"}))},
      {CP_PADDING_SCHEMES, CARD_CIPHER_OPERATION, injection(words({1}))},
      {CP_PADDING_SCHEMES, CARD_ASYMMETRIC_OPERATION, injection(words({model().fipsLevel == 3 ? 8u : 14u}))},
      {CP_PADDING_SCHEMES, 3, injection(words({0}))},
  });
}

TEST_P(Reading, FollowsTheLogins) {
  EXPECT_STATUS(provider().login("9999"), SCARD_W_WRONG_CHV);
  check({{L"PIN Try Counter", ROLE_USER, givesWords({4})}});
  EXPECT_EQ(*provider().getProperty(L"Card Last Error", 1), words({static_cast<DWORD>(SCARD_W_WRONG_CHV)}));

  ASSERT_OK(login());
  check({{L"PIN Try Counter", ROLE_USER, givesWords({5})}, {CP_CARD_AUTHENTICATED_STATE, 0, givesWords({0x03})}});
  ASSERT_OK(provider().logout());
  ASSERT_OK(login(ROLE_ADMIN));
  EXPECT_EQ(*provider().authenticatedRoles(), 0x05u);
  if (model().roles < 3) return;
  ASSERT_OK(provider().logout(ROLE_ADMIN));
  ASSERT_OK(login(3));
  EXPECT_EQ(*provider().authenticatedRoles(), 0x09u);
}

class Properties : public Scenario {
 protected:
  Properties() { useModel("plus"); }
  md::MdCard& mdCard() { return cardAs<md::MdCard>(); }
  SECRET_TYPE extendedPinType() { return SECRET_TYPE{provider().getProperty(L"PIN Information Extended", 1)->at(4)}; }
};

TEST_F(Properties, ShowAPinThatHasExpiredAndATouchSensor) {
  mdCard().expirePin(kUser);
  mdCard().enableTouchKeys(true, false);
  EXPECT_EQ(*provider().getProperty(L"Change PIN First", ROLE_USER), words({TRUE}));
  const Bytes configuration = *mdCard().file(0x0022);
  EXPECT_EQ(*provider().getProperty(L"Card Touch Sense Feature"), Bytes({configuration[1], configuration[2]}));
}

TEST_F(Properties, ReportABadParameterOfAPinChangeAsABadPin) {
  ASSERT_STATUS(provider().changePin(pin(), "135790", 9), SCARD_E_INVALID_PARAMETER);
  EXPECT_EQ(*provider().getProperty(L"Card Last Error", 2), words({static_cast<DWORD>(SCARD_E_INVALID_CHV)}));

  Bytes tooShort(3, 0xCD);
  DWORD length = 0;
  EXPECT_OK(provider().call(&CARD_DATA::pfnCardGetProperty, L"Card Last Error", tooShort.data(), 3, &length, 2));
  EXPECT_EQ(tooShort, Bytes(3, 0xCD));
  EXPECT_EQ(length, 0u);
}

TEST_F(Properties, OfferNoSessionPinWhenASettingRulesItOut) {
  for (const char* setting : {"SingleLogon", "DisableSessionPin"}) {
    sandbox.set("General", setting, 1);
    EXPECT_EQ(*provider().getProperty(CP_CARD_PIN_STRENGTH_VERIFY, ROLE_USER), words({1})) << setting;
    sandbox.unset("General", setting);
  }
}

TEST_F(Properties, NameThePinPadForEveryoneButTheAdministrator) {
  useReader(kPinPadReader);
  EXPECT_EQ(provider().pinInfo(ROLE_USER)->PinType, ExternalPinType);
  EXPECT_EQ(provider().pinInfo(ROLE_ADMIN)->PinType, ChallengeResponsePinType);
  EXPECT_EQ(libraryEntry()(&connect().data(), 0x80000013), ROLE_ADMIN) << "the last PIN that was asked about";
}

TEST_F(Properties, LetAnExternalPinBeTypedWithoutAPinPad) {
  mdCard().setPinType(kUser, md::PinType::kExternal);
  EXPECT_EQ(provider().pinInfo(ROLE_USER)->PinType, AlphaNumericPinType);
}

TEST_F(Properties, AskForNoPinOnceSingleLogonHasIt) {
  sandbox.set("General", "SingleLogon", 1);
  startService();
  EXPECT_EQ(provider().pinInfo(ROLE_USER)->PinType, AlphaNumericPinType);
  ASSERT_OK(login());
  EXPECT_EQ(provider().pinInfo(ROLE_USER)->PinType, EmptyPinType);
  EXPECT_EQ(extendedPinType(), EmptyPinType);
  EXPECT_EQ(provider().pinInfo(3)->PinType, AlphaNumericPinType);
}

TEST_F(Properties, AskForNoPinAfterASingleSignOnExceptAtLogon) {
  mdCard().setPinPolicy(kUser, {.singleSignOn = true});
  ASSERT_OK(login());
  EXPECT_EQ(provider().pinInfo(ROLE_USER)->PinType, EmptyPinType);
  inSecondProcess([](Guest& guest) { EXPECT_EQ(guest.provider.pinInfo(ROLE_USER)->PinType, AlphaNumericPinType); },
                  {.host = "lsass.exe"});
}

TEST_F(Properties, AskForAPinAtLogonEvenWhenTheCardSaysNone) {
  if (ranAgainAs("LogonUI.exe")) return;
  mdCard().setPinPolicy(kUser, {.singleSignOn = true});
  mdCard().setPinType(kUser, md::PinType::kNone);
  EXPECT_EQ(provider().pinInfo(ROLE_USER)->PinType, AlphaNumericPinType);
  EXPECT_EQ(extendedPinType(), AlphaNumericPinType);
}

TEST_F(Properties, HoldTheTestToolToTheRecordsVersionAndHideSingleSignOn) {
  if (ranAgainAs("cmck.exe")) return;
  mdCard().setPinPolicy(kUser, {.singleSignOn = true});
  EXPECT_STATUS(provider().getProperty(CP_CARD_PIN_INFO, ROLE_USER, Input::of(PIN_INFO{5})), ERROR_REVISION_MISMATCH);
  EXPECT_OK(provider().pinInfo(ROLE_USER));
  EXPECT_EQ(provider().getProperty(L"PIN Policy", ROLE_USER)->at(9), 0);
}

TEST_F(Properties, ThatNeedACardAreRefusedToAServer) {
  Provider& server = serverProvider();
  EXPECT_EQ(*server.getProperty(CP_CARD_LIST_PINS), words({7}));
  for (const wchar_t* name : {CP_CARD_GUID, CP_CARD_CAPABILITIES, CP_CARD_AUTHENTICATED_STATE, CP_ENUM_ALGORITHMS}) {
    EXPECT_STATUS(server.getProperty(name), SCARD_E_INVALID_PARAMETER) << name;
  }
  EXPECT_STATUS(server.getProperty(CP_CARD_KEYSIZES, AT_SIGNATURE), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(server.pinInfo(ROLE_USER), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(server.setProperty(CP_PIN_CONTEXT_STRING, "text"), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(server.getContainerProperty(0, CCP_CONTAINER_INFO), SCARD_E_INVALID_PARAMETER);
}

}  // namespace
}  // namespace properties
