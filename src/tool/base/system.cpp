#include "tool/base/system.h"

#include <windows.h>

#include "tool/base/once.h"
#include "tool/base/text.h"

namespace vornik {
namespace {

constexpr uint8_t kVistaMajor = 6;
constexpr std::string_view kExecutableExtension = ".exe";

constinit Lazy<DWORD> windowsVersion;
constinit Lazy<PathString> executablePath;
constinit Lazy<uint32_t> sessionId;

uint8_t majorVersion() { return LOBYTE(windowsVersion.get(GetVersion)); }
uint8_t minorVersion() { return HIBYTE(windowsVersion.get(GetVersion)); }

std::string_view processName() {
  const std::string_view name = hostExecutableName();
  const size_t dot = name.rfind('.');
  const bool isExe = dot != std::string_view::npos && equalIgnoringCase(name.substr(dot), kExecutableExtension);
  return isExe ? name.substr(0, dot) : name;
}

}  // namespace

bool isVistaOrLater() { return majorVersion() >= kVistaMajor; }

bool isWin7OrLater() { return majorVersion() > kVistaMajor || (majorVersion() == kVistaMajor && minorVersion() != 0); }

const PathString& hostExecutablePath() {
  return executablePath.get([] {
    PathString path;
    GetModuleFileNameA(nullptr, path.storage().data(), kMaxPath);
    return path;
  });
}

std::string_view hostExecutableName() {
  const std::string_view path = hostExecutablePath().view();
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

PathString toolGetProcessName() { return PathString(processName()); }

bool toolIsProcess(std::string_view name) { return equalIgnoringCase(processName(), name); }

uint32_t getProcessSessionId() {
  return sessionId.get([]() -> uint32_t {
    DWORD id = 0;
    return ProcessIdToSessionId(GetCurrentProcessId(), &id) ? id : GetSystemMetrics(SM_REMOTESESSION) != 0;
  });
}

}  // namespace vornik
