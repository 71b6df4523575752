#include <atomic>

#include "pkcs11/token/logon_owner.h"
#include "pkcs11/token/slot_mutex.h"
#include "pkcs11/token/token_service.h"
#include "sim/client_service.h"
#include "sim/common/ec.h"
#include "tests/pkcs11/token_fixture.h"
#include "tests/support/accounts.h"
#include "tests/support/certificates.h"
#include "tests/support/import_replacement.h"
#include "tests/support/module_heap.h"
#include "tests/support/service_redirect.h"
#include "tool/base/clock.h"
#include "tool/der/x509.h"

namespace vornik {
namespace {

using SlotMutexTest = TokenTest;

// A call that the library made while it made a reader's mutex: what it named, and whether it acted for the caller.
struct MadeAs {
  std::string call;
  std::string name;
  bool asCaller = false;

  bool operator==(const MadeAs&) const = default;
};
std::vector<MadeAs> madeAs;

HANDLE WINAPI recordMutex(SECURITY_ATTRIBUTES* security, BOOL owned, const char* name) {
  madeAs.push_back({"CreateMutexA", name ? name : "", support::threadImpersonates()});
  return support::realFunction<decltype(CreateMutexA)>("kernel32.dll", "CreateMutexA")(security, owned, name);
}

BOOL WINAPI recordProcessToken(HANDLE process, DWORD access, HANDLE* token) {
  madeAs.push_back({"OpenProcessToken", "", support::threadImpersonates()});
  return support::realFunction<decltype(OpenProcessToken)>("advapi32.dll", "OpenProcessToken")(process, access, token);
}

// Any other process could make a named one first, or open it and hold it; and a caller that the thread impersonates can
// neither read the process's token nor own what serves the process.
TEST_F(SlotMutexTest, HasNoNameAndIsMadeAsTheProcessWhileTheThreadActsForACaller) {
  EXPECT_EQ(cmSlotMutexLock(token), CKR_ARGUMENTS_BAD);
  token.slot.name = PathString(std::string(253, 'r'));
  EXPECT_EQ(cmSlotMutexCreate(token), CKR_ARGUMENTS_BAD);

  token.slot.name = PathString(R"(Reader\0)");
  madeAs.clear();
  Status rv = kOk;
  bool stillTheCaller = false;
  {
    const support::ImportReplacement mutexes(support::thisProgram(), "CreateMutexA", recordMutex);
    const support::ImportReplacement tokens(support::thisProgram(), "OpenProcessToken", recordProcessToken);
    const support::ImpersonatedCaller caller;
    rv = cmSlotMutexCreate(token);
    stillTheCaller = support::threadImpersonates();
  }
  ASSERT_EQ(rv, kOk);
  EXPECT_TRUE(stillTheCaller);
  for (const MadeAs& call : madeAs) EXPECT_FALSE(call.asCaller) << call.call;
  EXPECT_THAT(madeAs, testing::Contains(MadeAs{"CreateMutexA", "", false}));
  EXPECT_THAT(madeAs, testing::Each(testing::Field(&MadeAs::name, "")));
  EXPECT_EQ(cmSlotMutexLock(token), kOk);
  EXPECT_EQ(cmSlotMutexUnlock(token), kOk);
}

TEST_F(SlotMutexTest, IsSharedByTheTokensOfOneReaderOnlyAndGoesWithTheLastOfThem) {
  PkcsToken same;
  PkcsToken other;
  same.slot.name = token.slot.name;
  other.slot.name = PathString("another reader");
  for (PkcsToken* each : {&token, &same, &other}) ASSERT_EQ(cmSlotMutexCreate(*each), kOk);
  token.minidriver_slot_mutex.reset();  // which leaves the reader's mutex to the other token of the reader
  ASSERT_EQ(cmSlotMutexLock(same), kOk);
  std::jthread([&] {
    EXPECT_EQ(WaitForSingleObject(same.minidriver_slot_mutex.get(), 0), WAIT_TIMEOUT);
    EXPECT_EQ(cmSlotMutexLock(other), kOk);
    EXPECT_EQ(cmSlotMutexUnlock(other), kOk);
  }).join();
  EXPECT_EQ(cmSlotMutexUnlock(same), kOk);
  same.minidriver_slot_mutex.reset();
  other.minidriver_slot_mutex.reset();

  const int before = support::openHandleCount();
  for (PkcsToken* each : {&token, &same}) ASSERT_EQ(cmSlotMutexCreate(*each), kOk);
  EXPECT_EQ(same.minidriver_slot_mutex.get(), token.minidriver_slot_mutex.get());
  EXPECT_EQ(support::openHandleCount(), before + 1);
  token.minidriver_slot_mutex.reset();
  same.minidriver_slot_mutex.reset();
  EXPECT_EQ(support::openHandleCount(), before);
}

TEST_F(SlotMutexTest, MakesTokensOfOneReaderTakeTurnsAndIsOwnedOnceAfterAbandonment) {
  PkcsToken other;
  other.slot.name = token.slot.name;
  ASSERT_EQ(cmSlotMutexCreate(token), kOk);
  ASSERT_EQ(cmSlotMutexCreate(other), kOk);

  ASSERT_EQ(cmSlotMutexLock(token), kOk);
  std::atomic<bool> entered = false;
  std::jthread abandoning([&] { entered = cmSlotMutexLock(other) == kOk; });
  toolSleepMs(250);
  EXPECT_FALSE(entered);
  EXPECT_EQ(cmSlotMutexUnlock(token), kOk);
  abandoning.join();
  EXPECT_TRUE(entered);

  EXPECT_EQ(cmSlotMutexLock(token), kOk);
  EXPECT_EQ(cmSlotMutexUnlock(token), kOk);
  EXPECT_EQ(cmSlotMutexUnlock(token), static_cast<Status>(ERROR_NOT_OWNER));
}

TEST_F(TokenTest, TokenOfASlotTypeIsRegisteredUntilTheListIsFinalised) {
  PKCS_SLOT_TYPE type{};
  type.initSlot = type.finalSlot = [](PKCS_SLOT&) { return kOk; };
  ASSERT_EQ(tokensInitialize(), kOk);
  const PkcsToken* const first = newToken(&type, 0);
  const PkcsToken* const second = newToken(&type, 1);
  EXPECT_EQ(token.slotId, -1);
  EXPECT_EQ(handleFind(kHandleTypePkcsToken, 0), first);
  EXPECT_EQ(handleFind(kHandleTypePkcsToken, 1), second);
  tokensFinalize();
  EXPECT_FALSE(handleFind(kHandleTypePkcsToken, 1));
}

TEST_F(TokenTest, OwnMarkerStandsInForTheServiceForAWhile) {
  CardMarker marker{};
  token.marker = {7};
  EXPECT_EQ(getCachedMarker(token, marker), kErrNoService);
  ASSERT_EQ(setCachedMarker(token, &token.marker), kOk);
  ASSERT_EQ(getCachedMarker(token, marker), kOk);
  EXPECT_EQ(marker, token.marker);
  token.markerLocalMs -= 2501;
  EXPECT_EQ(getCachedMarker(token, marker), kErrNoService);
}

class SingleLogonTest : public TokenTest {
 protected:
  SingleLogonTest() { platform.set("General", "SingleLogon", 1); }

  // Answers for the elevation alone.
  static BOOL WINAPI tokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, void* out, DWORD size,
                                      DWORD* length) {
    if (kind != TokenElevationType) return support::tokenInformation(token, kind, out, size, length);
    *static_cast<TOKEN_ELEVATION_TYPE*>(out) = elevation;
    return TRUE;
  }

  static inline TOKEN_ELEVATION_TYPE elevation = TokenElevationTypeLimited;
  const support::ServiceRedirect redirect{support::thisProgram(), platform};
  const support::ImportReplacement replacement{support::thisProgram(), "GetTokenInformation", tokenInformation};
  sim::ClientService service{platform.id()};
  SingleLogonPin pin;
};

TEST_F(SingleLogonTest, PinIsGivenBackUntilItTimesOut) {
  elevation = TokenElevationTypeLimited;
  platform.set("General", "SingleLogonTimeout", 60);
  ASSERT_EQ(tokenSingleLogonSetPin(token, text("12345678")), kOk);
  ASSERT_EQ(tokenSingleLogonGetPin(token, pin), kOk);
  EXPECT_EQ(asText(pin), "12345678");
  ByteArray<4> small{};
  size_t length = 0;
  EXPECT_EQ(vkSingleLogonGetPin(token.slot.name.c_str(), small, length), CKR_BUFFER_TOO_SMALL);

  service.edit([](auto& state) { state.pins.begin()->second.storedAt -= 61; });
  EXPECT_EQ(tokenSingleLogonGetPin(token, pin), CKR_FUNCTION_FAILED);
  EXPECT_TRUE(service.state().pins.empty());
}

TEST_F(SingleLogonTest, NothingIsAskedWhenElevatedOrSwitchedOff) {
  elevation = TokenElevationTypeFull;
  EXPECT_EQ(tokenSingleLogonGetPin(token, pin), CKR_FUNCTION_FAILED);
  EXPECT_EQ(tokenSingleLogonSetPin(token, text("1234")), CKR_FUNCTION_FAILED);
  EXPECT_TRUE(service.state().requests.empty());
  EXPECT_EQ(tokenSingleLogonSetPin(token, text("1234"), "user@example.org"), kOk);

  elevation = TokenElevationTypeLimited;
  platform.set("General", "SingleLogon", 0);
  EXPECT_EQ(tokenSingleLogonGetPin(token, pin), CKR_FUNCTION_FAILED);
  EXPECT_EQ(tokenSingleLogonClearPin(token), kOk);
  EXPECT_EQ(service.state().requests.size(), 2U);
}

TEST_F(CoreTest, OwnerOfAPinComesFromAnAccountAndACertificate) {
  PathString sid;
  EXPECT_EQ(getSidFromUPN({}, sid), DWORD{ERROR_INVALID_PARAMETER});
  EXPECT_EQ(getSidFromUPN({L"nobody@example.org"}, sid), DWORD{ERROR_NONE_MAPPED});
  ASSERT_EQ(getSidFromUPN({L"Everyone"}, sid), DWORD{ERROR_SUCCESS});
  EXPECT_EQ(sid.view(), "S-1-1-0");

  PrincipalName upn;
  Vector<SINGLE_LOGON_EXT> entries;
  EXPECT_NE(getCertificateUPN(text("no certificate"), upn), kOk);
  EXPECT_EQ(getCertificateExtForSingleLogon(text("no certificate"), entries), kOk);
  platform.set("General", "SingleLogonOIDs", "2.5.29.17");
  EXPECT_NE(getCertificateExtForSingleLogon(text("no certificate"), entries), kOk);
  EXPECT_TRUE(entries.empty());

  const sim::Bytes certificate =
      support::certify(sim::EcKey::generate(256).get(), {.extensions = {{"subjectAltName", "critical,DNS:a"}}});
  ASSERT_EQ(getCertificateExtForSingleLogon(certificate, entries), kOk);
  ASSERT_EQ(entries.size(), 3U);
  EXPECT_STREQ(entries[0].name, "2.5.4.");
  EXPECT_EQ(toBytes(entries[0].data), toBytes(x509GetSubject(certificate).value()));
  EXPECT_STREQ(entries[1].name, "2.5.29.17");
  EXPECT_EQ(entries[1].value, 1);
  EXPECT_EQ(toBytes(entries[1].data), (Bytes{0x30, 3, 0x82, 1, 'a'}));
  EXPECT_EQ(entries[2].name, nullptr);
}

}  // namespace
}  // namespace vornik
