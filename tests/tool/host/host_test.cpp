#include <gmock/gmock.h>

#include <fstream>

#include "tests/property/platform_layer.h"
#include "tests/support/child_process.h"
#include "tool/host/installation.h"
#include "tool/host/process.h"
#include "tool/host/session.h"
#include "tool/host/session_api.h"

namespace vornik {
namespace {

using support::ImportReplacement;
using support::PlatformLayer;
using support::ranAgainAs;
using support::realFunction;
using support::thisProgram;

// The answers about the host are kept for the life of a process, so each of these tests runs in one of its own.

TEST(Host, AnApplicationIsNoneOfTheSpecialProcesses) {
  if (ranAgainAs("lsass.com")) return;
  EXPECT_EQ(toolGetProcessName().view(), "lsass.com");
  EXPECT_FALSE(isSystemOrServiceProcess() || cmIsCmckProcess() || isEdgeContentProcess() || isRemoteSession());
}

TEST(Host, TheBrowsersContentProcessIsKnownByItsPath) {
  if (ranAgainAs("MicrosoftEdgeCP.exe")) return;
  EXPECT_TRUE(isEdgeContentProcess());
}

BOOL WINAPI listOurselves(SC_HANDLE, SC_ENUM_TYPE, DWORD, DWORD, BYTE* list, DWORD size, DWORD* missing, DWORD* count,
                          DWORD*, const char*) {
  static DWORD running = 0;
  running = std::min<DWORD>(running + 1, 2);  // one more starts after the first question
  const DWORD needed = running * sizeof(ENUM_SERVICE_STATUS_PROCESSA);
  if (size < needed) {
    *missing = needed - size;
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  reinterpret_cast<ENUM_SERVICE_STATUS_PROCESSA*>(list)[1].ServiceStatusProcess.dwProcessId = GetCurrentProcessId();
  *count = running;
  return TRUE;
}

TEST(Host, AServiceIsFoundInAListThatGrows) {
  if (ranAgainAs("service.exe")) return;
  const ImportReplacement services(thisProgram(), "EnumServicesStatusExA", &listOurselves);
  EXPECT_TRUE(isSystemOrServiceProcess());
}

TEST(Host, TheServiceIsInstalledWhenItsExecutableExists) {
  if (ranAgainAs("installed.exe")) return;
  const PlatformLayer platform;
  InstallPaths paths;
  EXPECT_EQ(getZqvInstallPath(paths), DWORD{ERROR_FILE_NOT_FOUND});
  platform.setValue(HKEY_LOCAL_MACHINE, R"(SOFTWARE\TRALMOR\AUTHENTICATION)", "Path", platform.folder().string());
  std::filesystem::create_directories(platform.folder() / "ZQV" / "x64");
  std::ofstream(platform.folder() / "ZQV" / "x64" / "ZQVSRV.exe") << "MZ";
  EXPECT_TRUE(isZQVSrvInstalled());
}

TEST(HandleRegistry, KeepsTheFirstObjectOfATypeAndHandle) {
  const PlatformLayer platform;
  const std::string longType = "osr_" + std::string(kMaxPath - 2, 'r');
  int first = 0;
  int second = 0;
  ASSERT_EQ(handleRegister((longType + "1").c_str(), 0, &first), kOk);
  EXPECT_EQ(handleRegister((longType + "1").c_str(), 0, &second), kErrAlreadyExists);
  EXPECT_EQ(handleRegister((longType + "2").c_str(), 0, &second), kOk);
  EXPECT_EQ(handleFind((longType + "1").c_str(), 0), &first);
  EXPECT_EQ(handleFind((longType + "1").c_str(), 1), nullptr);
  handleUnregister((longType + "1").c_str(), 0);
  EXPECT_EQ(handleFind((longType + "1").c_str(), 0), nullptr);
}

// Stands in for the session queries of Windows, or of Citrix.
class Session : public testing::Test {
 protected:
  static inline std::optional<USHORT> protocol;
  static inline bool hasCitrix = false;
  static inline std::filesystem::path citrixFolder;

  static BOOL WINAPI query(HANDLE, DWORD, WTS_INFO_CLASS infoClass, char** value, DWORD* size) {
    static char name[] = "PC7  ";
    if (infoClass != WTSClientName && !protocol) return FALSE;
    *value = infoClass == WTSClientName ? name : reinterpret_cast<char*>(&*protocol);
    *size = infoClass == WTSClientName ? sizeof(name) : sizeof(USHORT);
    return TRUE;
  }

  static void* WINAPI findExport(HMODULE module, const char* name) {
    const std::string prefix = hasCitrix ? "WF" : "WTS";
    if (name == prefix + "QuerySessionInformationA") return reinterpret_cast<void*>(&query);
    if (name == prefix + "FreeMemory") return reinterpret_cast<void*>(+[](void*) {});
    return reinterpret_cast<void*>(realGetProcAddress(module, name));
  }

  // Citrix's older library, in the folder that its setting names.
  static HMODULE WINAPI loadLibrary(const wchar_t* path, HANDLE file, DWORD flags) {
    static auto* const real = realFunction<decltype(LoadLibraryExW)>("kernel32.dll", "LoadLibraryExW");
    if (hasCitrix && std::filesystem::path(path) == citrixFolder / "wfapi.dll") return thisProgram();
    return real(path, file, flags);
  }

  static inline auto* const realGetProcAddress =
      realFunction<decltype(GetProcAddress)>("kernel32.dll", "GetProcAddress");
  const ImportReplacement exports{thisProgram(), "GetProcAddress", &findExport};
  const ImportReplacement libraries{thisProgram(), "LoadLibraryExW", &loadLibrary};
};

TEST_F(Session, AnImpersonatedRemoteUserGetsAReaderNameOfTheirOwn) {
  if (ranAgainAs("broker.exe")) return;
  ReaderNameSuffix suffix;
  EXPECT_EQ(MakeUniqueReaderName(suffix), CKR_FUNCTION_FAILED);

  ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
  const std::string session = "-0x0000000" + std::to_string(getProcessSessionId()) + "-";
  const struct {
    std::optional<USHORT> protocol;
    std::string text;
    bool remote;
  } cases[] = {{2, session + "PC7  ", true}, {0, "", false}, {std::nullopt, session, false}};
  for (const auto& row : cases) {
    protocol = row.protocol;
    EXPECT_EQ(MakeUniqueReaderName(suffix), kOk);
    EXPECT_EQ(suffix.text.view(), row.text);
    EXPECT_EQ(suffix.remote, row.remote);
  }
  RevertToSelf();
}

TEST_F(Session, UnderCitrixAClientNameMakesItRemote) {
  if (ranAgainAs("published.exe")) return;
  const PlatformLayer platform;
  citrixFolder = std::filesystem::canonical(platform.folder());
  platform.setValue(HKEY_LOCAL_MACHINE, R"(SOFTWARE\Citrix\PortICA\Install)", "Location", citrixFolder.string());
  hasCitrix = true;
  EXPECT_TRUE(isRemoteSession());
  EXPECT_EQ(getSessionClientName(3).view(), "PC7");
  EXPECT_TRUE(getSessionClientName(0).empty());
}

}  // namespace
}  // namespace vornik
