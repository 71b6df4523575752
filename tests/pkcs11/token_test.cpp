#include <atomic>

#include "pkcs11/token/logon_owner.h"
#include "pkcs11/token/slot_mutex.h"
#include "pkcs11/token/token_service.h"
#include "sim/client_service.h"
#include "sim/common/ec.h"
#include "tests/pkcs11/token_fixture.h"
#include "tests/support/certificates.h"
#include "tests/support/service_redirect.h"
#include "tool/base/clock.h"
#include "tool/der/x509.h"

namespace vornik {
namespace {

using SlotMutexTest = TokenTest;

TEST_F(SlotMutexTest, IsNamedAfterTheProcessAndTheReader) {
  EXPECT_EQ(cmSlotMutexLock(token), CKR_ARGUMENTS_BAD);
  token.slot.name = PathString(std::string(253, 'r'));
  EXPECT_EQ(cmSlotMutexCreate(token), CKR_ARGUMENTS_BAD);

  token.slot.name = PathString(R"(Reader\0)");
  ASSERT_EQ(cmSlotMutexCreate(token), kOk);
  const std::string name = R"(Global\)" + std::to_string(GetCurrentProcessId()) + "_Reader_0";
  EXPECT_TRUE(KernelHandle(OpenMutexA(SYNCHRONIZE, FALSE, name.c_str())));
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
