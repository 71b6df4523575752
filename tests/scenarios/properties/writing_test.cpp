// Setting the card's properties: who may, what is refused, and what a later context reads back.

#include "sim/md/md_card.h"
#include "sim/net/net_card.h"
#include "tests/scenarios/properties/values.h"
#include "tests/support/scenario.h"
#include "tests/support/trace_decoder.h"

namespace properties {
namespace {

using namespace sim;
using namespace support;

const Bytes kIdentifier = fromHex("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
const Bytes kSerial(12, 0x5A);
const Bytes kUserInfo = words({6, AlphaNumericPinType, EncryptionPin, 0x02, 0x04, 6, PinCacheTimed, 300, 1});

struct Case {
  const wchar_t* name;
  Bytes value;
  DWORD flags = 0;
  ResultCode expected = ERROR_SUCCESS;
};

class Writing : public ModelScenario {
 protected:
  void check(std::initializer_list<Case> cases) {
    for (const Case& set : cases) {
      EXPECT_EQ(provider().setProperty(set.name, set.value, set.flags), set.expected)
          << set.name << ", " << set.value.size() << " bytes, flags " << set.flags;
    }
  }

  // From this context, and from a new one that has only the card to go by.
  void checkReadBack(std::initializer_list<Case> cases) {
    check(cases);
    const auto read = [&](const char* when) {
      for (const Case& set : cases)
        EXPECT_EQ(*provider().getProperty(set.name, set.flags), set.value) << set.name << when;
    };
    read(", at once");
    releaseProviders();
    read(", by a new context");
    releaseProviders();
    sandbox.clearCaches();
    read(", without the cache");
  }

  // To the rules, an MD card adds the days that a PIN is valid.
  Bytes policy(std::string_view rules, uint16_t days = 0) const {
    return model().isNet() ? fromHex(rules) : join({fromHex(rules), bigEndian(days, 2)});
  }
};
FOR_EVERY_MODEL(Writing);

TEST_P(Writing, NeedsTheAdministrator) {
  ASSERT_OK(login());
  constexpr auto kDenied = SCARD_W_SECURITY_VIOLATION;
  check({
      {CP_CARD_GUID, kIdentifier, 0, kDenied},
      {CP_CARD_SERIAL_NO, kSerial, 0, kDenied},
      {CP_CARD_PIN_INFO, kUserInfo, ROLE_USER, kDenied},
      {CP_CARD_PIN_STRENGTH_VERIFY, words({1}), ROLE_USER, kDenied},
      {CP_CARD_CACHE_MODE, words({1}), 0, kDenied},
      {CP_SUPPORTS_WIN_X509_ENROLLMENT, words({0}), 0, kDenied},
  });
  if (isNet6(model())) return;
  const Bytes before = *provider().getProperty(L"PIN Policy", ROLE_USER);
  check({{L"PIN Policy", policy("05 08 10 01 FF FF 01 00 01 00 00 00 FF FF"), ROLE_USER, kDenied}});
  EXPECT_EQ(*provider().getProperty(L"PIN Policy", ROLE_USER), before);
}

TEST_P(Writing, RefusesWhatIsMalformedOrNotOffered) {
  ASSERT_OK(login(ROLE_ADMIN));
  constexpr auto kInvalid = SCARD_E_INVALID_PARAMETER;
  constexpr auto kUnsupported = SCARD_E_UNSUPPORTED_FEATURE;
  check({
      {CP_CARD_GUID, Bytes(15), 0, kInvalid},
      {CP_CARD_GUID, kIdentifier, 1, kInvalid},
      {CP_CARD_SERIAL_NO, Bytes(16), 0, kInvalid},
      {CP_CARD_PIN_INFO, paddedTo(kUserInfo, 35), ROLE_USER, kInvalid},
      {CP_CARD_PIN_INFO, kUserInfo, 8, kInvalid},
      {CP_CARD_PIN_INFO, words({5, 0, 0, 2, 4, 6, 0, 0, 0}), ROLE_USER, ERROR_REVISION_MISMATCH},
      {CP_CARD_PIN_INFO, words({6, 0, 0, 2, 4, 5, 0, 0, 0}), ROLE_USER, ERROR_REVISION_MISMATCH},
      {CP_CARD_PIN_STRENGTH_VERIFY, words({2}), ROLE_ADMIN},
      {CP_CARD_PIN_STRENGTH_VERIFY, words({3}), ROLE_USER, kInvalid},
      {CP_CARD_PIN_STRENGTH_VERIFY, words({1}), 3, kInvalid},
      {CP_CARD_CACHE_MODE, words({3}), 0, kUnsupported},
      {CP_CARD_CACHE_MODE, words({0}), 0, kInvalid},
      {CP_SUPPORTS_WIN_X509_ENROLLMENT, words({1}), 0, kUnsupported},
      {CP_SUPPORTS_WIN_X509_ENROLLMENT, words({2}), 0, kInvalid},
      {CP_CARD_READ_ONLY, {1}, 0, kInvalid},
      {CP_CARD_READ_ONLY, {}, 0, kInvalid},
      {L"PIN Policy", Bytes(model().isNet() ? 13 : 15, 4), ROLE_USER, kInvalid},
      {L"PIN Policy", Bytes(16, 4), 0, kInvalid},
      {L"Change PIN First", {1}, ROLE_USER, kInvalid},
      {L"Change PIN First", words({1}), 8, kInvalid},
      {L"PIN to Process", {3}, 0, kInvalid},
      {L"PIN to Process", words({8}), 0, kInvalid},
      {CP_PARENT_WINDOW, words({0}), 0, kInvalid},
      {CP_PARENT_WINDOW, words({0xBAD, 0}), 0, kUnsupported},
      {CP_PIN_CONTEXT_STRING, wideText(L"Sign"), 1, kInvalid},
      {CP_CARD_FREE_SPACE, words({1, 0, 0, 0}), 0, kInvalid},
      {L"Colour", words({1}), 0, kInvalid},
  });
  if (model().isNet()) return;
  for (const wchar_t* name : {L"Card Serialization", L"Card Deserialization", L"Card Zap Data", CP_CARD_SERIAL_NO}) {
    check({{name, kSerial, 0, kUnsupported}});
  }
  for (const wchar_t* name : {L"Card PKI Off", L"Import Allowed", L"Import Change Allowed", L"Card Data User",
                              L"Card Cache", L"Unblock FP Synchro", L"PIN Information Extended"}) {
    check({{name, words({1}), ROLE_USER, kInvalid}});
  }
}

TEST_P(Writing, IsReadBack) {
  const PIN_INFO adminBefore = *provider().pinInfo(ROLE_ADMIN);
  ASSERT_EQ(*provider().readFile("cardid"), card().cardId());
  ASSERT_OK(login(ROLE_ADMIN));
  checkReadBack({
      {CP_CARD_GUID, kIdentifier},
      {CP_CARD_PIN_INFO, kUserInfo, ROLE_USER},
      {CP_CARD_READ_ONLY, words({TRUE})},
  });
  EXPECT_EQ(*provider().readFile("cardid"), kIdentifier);
  EXPECT_EQ(Input::of(*provider().pinInfo(ROLE_ADMIN)).bytes(), Input::of(adminBefore).bytes());

  ASSERT_OK(login(ROLE_ADMIN));
  EXPECT_FALSE(provider().createFile("note").ok()) << "the card is read-only";
  check({{CP_CARD_READ_ONLY, words({FALSE})}});
  EXPECT_OK(provider().createFile("note"));
}

TEST_P(Writing, ThePinCacheTimeoutNeitherGivesWayNorReachesTheCard) {
  sandbox.set("General", "PinCacheTimeout", 60);
  ASSERT_OK(login(ROLE_ADMIN));
  check({
      {CP_CARD_PIN_INFO, kUserInfo, ROLE_USER, SCARD_E_INVALID_PARAMETER},
      {CP_CARD_PIN_INFO, words({6, 0, EncryptionPin, 0x08, 0x04, 6, PinCacheNone, 0, 0}), 3},
      {CP_CARD_PIN_INFO, words({6, 0, EncryptionPin, 0x02, 0x04, 6, PinCacheTimed, 60, 0}), ROLE_USER},
  });
  EXPECT_EQ(provider().pinInfo(ROLE_USER)->PinCachePolicy.dwPinCachePolicyInfo, 60u);
  sandbox.unset("General", "PinCacheTimeout");
  EXPECT_EQ(provider().pinInfo(ROLE_USER)->PinCachePolicy.PinCachePolicyType, PinCacheNormal);
}

class Policy : public Writing {};
FOR_MODELS(Policy, !isNet6(model));

TEST_P(Policy, IsReadBackAndEnforced) {
  ASSERT_OK(login(ROLE_ADMIN));
  checkReadBack({{L"PIN Policy", policy("05 06 0C 07 04 03 01 02 01 00 00 01 05 02", 0xFE01), ROLE_USER}});
  EXPECT_STATUS(provider().changePin(pin(), "13579"), SCARD_E_INVALID_PARAMETER);
  EXPECT_STATUS(provider().changePin(pin(), "letters"), SCARD_E_INVALID_PARAMETER);
  EXPECT_OK(provider().changePin(pin(), "135ace"));
}

TEST_P(Policy, JudgesAPinByTheFirstRuleThatItBreaks) {
  ASSERT_OK(login(ROLE_ADMIN));
  // 6 to 10 digits and lower-case letters, with a digit; two characters may occur up to three times; no three in a row.
  check({{L"PIN Policy", policy("05 06 0A 05 02 03 01 00 01 00 00 01 02 02"), ROLE_USER}});
  const std::pair<const char*, DWORD> verdicts[] = {
      {"1a3c5e", 0},           {"A", 0xFFFF0001},      {"1a3c5e7g9i0", 0xFFFF0002},
      {"1A3c5e", 0xFFFF0003},  {"acegik", 0xFFFF0004}, {"1a31a3", 0xFFFF0005},
      {"1a1c1e1", 0xFFFF0006}, {"a1234c", 0xFFFF0009}, {"a111ce", 0xFFFF000A},
  };
  for (const auto& [candidate, verdict] : verdicts) {
    EXPECT_STATUS(provider().setProperty(L"PIN Check", candidate, ROLE_USER), verdict) << candidate;
  }
  EXPECT_STATUS(provider().setProperty(L"PIN Check", "1a3c5e", 0), SCARD_E_INVALID_PARAMETER);
}

TEST_P(Policy, LeavesTheDemandForANewPinStanding) {
  ASSERT_OK(login(ROLE_ADMIN));
  checkReadBack({
      {L"Change PIN First", words({TRUE}), ROLE_USER},
      {L"PIN Policy", policy("05 05 10 1F FF FF 01 00 01 00 00 00 FF FF"), ROLE_USER},
  });
  ASSERT_OK(provider().changePin(pin(), "135790"));
  EXPECT_EQ(*provider().getProperty(L"Change PIN First", ROLE_USER), words({FALSE}));
}

class NetWriting : public Writing {};
FOR_MODELS(NetWriting, model.isNet());

TEST_P(NetWriting, IsReadBack) {
  ASSERT_EQ(*provider().readFile("cardid"), card().cardId());
  ASSERT_OK(login(ROLE_ADMIN));
  check({{L"PIN Information Extended", Bytes(40, 7), 3}, {L"Card Serialization", {9}}, {L"Card Deserialization", {9}}});
  auto& stored = cardAs<net::NetCard>().service().storage.hostData;
  EXPECT_EQ((stored[{135, 3}]), Bytes(40, 7));
  EXPECT_EQ((stored[{253, 0}]), Bytes{0});

  check({{CP_CARD_SERIAL_NO, kSerial}});
  EXPECT_EQ(*provider().readFile("cardid"), join({paddedTo(card().cardId(), 4), kSerial}));
  checkReadBack({
      {L"Card Data Everyone", {1, 2, 3}, 1},
      {L"Card Data Everyone", {4}, 2},
      {L"Card Cache", {5, 6}},
      {L"Unblock FP Synchro", {7}},
      {L"Import Allowed", words({FALSE})},
      {L"Import Change Allowed", words({FALSE})},
  });

  ASSERT_OK(login(ROLE_ADMIN));
  check({{L"Card Zap Data", {0}}, {L"Card PKI Off", words({TRUE})}});
  EXPECT_EQ(*provider().getProperty(L"Card Data Everyone", 1), Bytes{0});
  EXPECT_EQ(*provider().getProperty(CP_CARD_READ_ONLY), words({TRUE}));
}

TEST_P(NetWriting, KeepsProtectedDataAndCheckedPinsOffTheDisk) {
  switchTracingOn(sandbox);
  const Bytes secret = bytesOf("for the administrator alone");
  ASSERT_OK(login(ROLE_ADMIN));
  check({{L"Card Data Admin", secret}});
  EXPECT_EQ(*provider().getProperty(L"Card Data Admin"), secret);
  provider().setProperty(L"PIN Check", secret, ROLE_USER);
  ASSERT_OK(provider().logout(ROLE_ADMIN));
  EXPECT_FALSE(provider().getProperty(L"Card Data Admin").ok());

  ASSERT_TRUE(readTraces(sandbox).has("CardSetProperty"));
  for (const auto& file : std::filesystem::recursive_directory_iterator(sandbox.folder())) {
    if (!file.is_regular_file()) continue;
    const Bytes contents = readSharedFile(file);
    EXPECT_TRUE(std::ranges::search(contents, secret).empty()) << file.path();
  }
}

using PinCheck = Scenario;

TEST_F(PinCheck, GivesNoVerdictWithoutAPolicy) {
  cardAs<md::MdCard>().setFile(md::file::kPinPolicies, Bytes(20));
  EXPECT_STATUS(provider().setProperty(L"PIN Check", "1a3c5e", ROLE_USER), ERROR_BAD_LENGTH);
}

using AContext = Scenario;

TEST_F(AContext, KeepsItsOwnWindowAndPrompt) {
  const Input window = Input::of(GetDesktopWindow());
  EXPECT_OK(provider().setProperty(CP_PARENT_WINDOW, window));
  EXPECT_OK(provider().setProperty(CP_PIN_CONTEXT_STRING, wideText(L"Sign the contract")));
  EXPECT_EQ(*provider().getProperty(CP_PARENT_WINDOW), window.bytes());
  EXPECT_EQ(*provider().getProperty(CP_PIN_CONTEXT_STRING), wideText(L"Sign the contract"));
  EXPECT_EQ(*newProvider().getProperty(CP_PIN_CONTEXT_STRING), Bytes{});

  EXPECT_OK(provider().setProperty(CP_PIN_CONTEXT_STRING, {}));
  EXPECT_EQ(*provider().getProperty(CP_PIN_CONTEXT_STRING), Bytes{});
}

}  // namespace
}  // namespace properties
