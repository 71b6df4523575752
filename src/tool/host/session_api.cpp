#include "tool/host/session_api.h"

#include <knownfolders.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "tool/base/library.h"
#include "tool/base/once.h"
#include "tool/base/registry.h"
#include "tool/base/scope_exit.h"
#include "tool/host/search_path.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr char kCitrixKey[] = R"(SOFTWARE\Citrix\PortICA\Install)";
constexpr wchar_t kCitrixDefaultFolder[] = LR"(Citrix\System32)";  // in the folder of 32-bit programs

// Citrix numbers these two classes in its own way.
constexpr auto kCitrixInitialProgram = static_cast<WTS_INFO_CLASS>(1);
constexpr auto kCitrixApplicationName = static_cast<WTS_INFO_CLASS>(20);

constinit Lazy<SESSION_API> sessionApi;

// Its 64-bit library, else the older name.
constexpr const wchar_t* kCitrixLibraries[] = {L"wfapi64.dll", L"wfapi.dll"};
// The libraries that it needs come from its own folder and the system's, never from the current folder or PATH.
constexpr DWORD kCitrixSearch = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;

// Where Windows keeps 32-bit programs, as the machine's settings name it: the process's environment, which its starter
// chooses, does not decide where code is loaded from. The shell is loaded only here, so that the library does not bring
// it into every process that it runs in.
bool findDefaultCitrixFolder(WidePath& folder) {
  const auto knownFolder =
      findFunction<decltype(SHGetKnownFolderPath)>(loadSystemLibrary("shell32.dll"), "SHGetKnownFolderPath");
  if (!knownFolder) return false;
  wchar_t* programs = nullptr;
  const HRESULT result = knownFolder(FOLDERID_ProgramFilesX86, KF_FLAG_DEFAULT, nullptr, &programs);
  const ScopeExit release([programs] { CoTaskMemFree(programs); });
  folder = {};
  return SUCCEEDED(result) && programs && PathCombineW(folder.data(), programs, kCitrixDefaultFolder);
}

// An absolute folder that exists, in its full form.
bool findCitrixFolder(WidePath& folder) {
  RegistryKey key;
  DWORD size = sizeof(folder) - sizeof(wchar_t);
  const bool listed =
      regOpen(HKEY_LOCAL_MACHINE, kCitrixKey, key) == ERROR_SUCCESS &&
      RegQueryValueExW(key.get(), L"Location", nullptr, nullptr, mutableBytesOf(folder).data(), &size) == ERROR_SUCCESS;
  if (!listed && !findDefaultCitrixFolder(folder)) return false;
  // A relative one would be found from the current folder.
  return !PathIsRelativeW(folder.data()) && canonicalizePath(folder);
}

// Loaded by its full path from Citrix's folder alone: a library of its name in the current folder or on PATH can be
// anybody's.
HMODULE loadCitrix() {
  WidePath folder{};
  if (!findCitrixFolder(folder)) return nullptr;
  kTrace.wstr("path", folder.data()).message("Path for wfapi");
  for (const wchar_t* const name : kCitrixLibraries) {
    WidePath path = folder;
    if (!PathAppendW(path.data(), name)) continue;
    if (const HMODULE library = LoadLibraryExW(path.data(), nullptr, kCitrixSearch)) return library;
  }
  return nullptr;
}

SESSION_API findSessionApi() {
  const HMODULE citrixLibrary = loadCitrix();
  const bool citrix = citrixLibrary != nullptr;
  const HMODULE library = citrix ? citrixLibrary : loadSystemLibrary("wtsapi32.dll");
  kTrace.dec("use_wfapi", citrix).message("Citrix");
  return {
      .querySessionInformationA = findFunction<decltype(WTSQuerySessionInformationA)>(
          library, citrix ? "WFQuerySessionInformationA" : "WTSQuerySessionInformationA"),
      .querySessionInformationW = findFunction<decltype(WTSQuerySessionInformationW)>(
          library, citrix ? "WFQuerySessionInformationW" : "WTSQuerySessionInformationW"),
      .freeMemory = findFunction<decltype(WTSFreeMemory)>(library, citrix ? "WFFreeMemory" : "WTSFreeMemory"),
      .citrix = citrix,
  };
}

}  // namespace

const SESSION_API& loadSessionApi() { return sessionApi.get(findSessionApi); }

std::optional<WTS_INFO_CLASS> mapSessionInfoClass(WTS_INFO_CLASS infoClass) {
  if (infoClass == WTSInitialProgram) return kCitrixInitialProgram;
  if (infoClass == WTSApplicationName) return kCitrixApplicationName;
  if (infoClass > WTSClientDisplay) return {};
  return infoClass;
}

DWORD WTS_QuerySessionInformationA(DWORD sessionId, WTS_INFO_CLASS infoClass, MutableBytes out) {
  const SESSION_API& api = loadSessionApi();
  if (!api.querySessionInformationA || !api.freeMemory) return ERROR_PROC_NOT_FOUND;
  const std::optional<WTS_INFO_CLASS> asked = api.citrix ? mapSessionInfoClass(infoClass) : infoClass;
  if (!asked) return ERROR_INVALID_PARAMETER;

  char* value = nullptr;
  DWORD size = 0;
  if (!api.querySessionInformationA(WTS_CURRENT_SERVER_HANDLE, sessionId, *asked, &value, &size)) {
    const DWORD error = GetLastError();
    return error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
  }
  if (!value) return ERROR_NO_DATA;
  copyPadded(asBytes({value, size}), out);
  api.freeMemory(value);
  return ERROR_SUCCESS;
}

}  // namespace vornik
