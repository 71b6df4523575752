// Callers in other sessions, whose readers may have the same names as the local ones.
#include <windows.h>

#include <gmock/gmock.h>
#include <wtsapi32.h>

#include "tests/support/import_replacement.h"
#include "tests/support/scenario.h"

namespace support {
namespace {

using sim::ClientService;
using testing::Contains;
using testing::Each;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::Not;

constexpr USHORT kConsole = 0;
constexpr USHORT kRemoteDesktop = 2;

class Sessions : public Scenario {
 protected:
  // The protocols of the process's own session and of an impersonated caller's. A query for none fails.
  static inline std::optional<USHORT> own = kConsole;
  static inline std::optional<USHORT> callers = kConsole;

  static BOOL WINAPI query(HANDLE, DWORD session, WTS_INFO_CLASS infoClass, char** value, DWORD* size) {
    static char client[] = "PC7";
    std::optional<USHORT>& protocol = session == WTS_CURRENT_SESSION ? own : callers;
    if (!protocol) return FALSE;
    *value = infoClass == WTSClientName ? client : reinterpret_cast<char*>(&*protocol);
    *size = infoClass == WTSClientName ? sizeof(client) : sizeof(USHORT);
    return TRUE;
  }

  static void* WINAPI findExport(HMODULE module, const char* name) {
    if (name == std::string_view("WTSQuerySessionInformationA")) return reinterpret_cast<void*>(&query);
    if (name == std::string_view("WTSFreeMemory")) return reinterpret_cast<void*>(+[](void*) {});
    return reinterpret_cast<void*>(GetProcAddress(module, name));
  }

  // Reads from one card and then from another, and gives the reader names under which the service was asked about them.
  std::vector<std::string> namesAskedFor() {
    ClientService& service = startService();
    const ImportReplacement exports(library(), "GetProcAddress", &findExport);
    EXPECT_EQ(*provider().readFile("cardid"), card().cardId());
    swapCard();
    service.edit([](ClientService::State& state) { state = {.requests = state.requests}; });  // as when a card leaves
    EXPECT_EQ(*provider().readFile("cardid"), card().cardId());

    std::vector<std::string> names;
    for (const ClientService::Request& request : service.state().requests) {
      using enum ClientService::Opcode;
      if (request.opcode == kGetSerial || request.opcode == kGetMarker) names.push_back(request.key);
    }
    return names;
  }
};

TEST_F(Sessions, ARemoteProcessDoesNotAskTheServiceAboutItsCard) {
  own = callers = kRemoteDesktop;
  EXPECT_THAT(namesAskedFor(), IsEmpty());
}

TEST_F(Sessions, NorDoesALocalOneThatImpersonatesARemoteUser) {
  callers = kRemoteDesktop;
  ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
  EXPECT_THAT(namesAskedFor(), IsEmpty());
}

TEST_F(Sessions, AnImpersonatedLocalUserSharesTheReadersName) {
  ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
  EXPECT_THAT(namesAskedFor(), Contains(reader().name()));
}

TEST_F(Sessions, AnImpersonatedUserWhoMayBeAnywhereGetsANameOfTheirOwn) {
  callers.reset();
  ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
  const std::vector<std::string> names = namesAskedFor();
  EXPECT_THAT(names, Not(IsEmpty()));
  EXPECT_THAT(names, Each(MatchesRegex(reader().name() + R"(-0x0000000\d-)")));
}

}  // namespace
}  // namespace support
