#include "tool/host/process.h"

#include <windows.h>

#include "tool/base/buffer.h"
#include "tool/base/once.h"
#include "tool/base/text.h"
#include "tool/base/unique_handle.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

using ServiceManager = UniqueHandle<SC_HANDLE, CloseServiceHandle>;

// Services may start between asking for the size of their list and asking for the list.
constexpr int kEnumerationAttempts = 4;

constinit Lazy<bool> isService;

// Fills `list` with `count` records, followed by their texts. Gives 0 or the Win32 error.
DWORD listRunningServices(const ServiceManager& manager, Buffer& list, DWORD& count) {
  for (int attempt = 0; attempt < kEnumerationAttempts; ++attempt) {
    DWORD missing = 0;
    if (EnumServicesStatusExA(manager.get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_ACTIVE, list.data(),
                              static_cast<DWORD>(list.size()), &missing, &count, nullptr, nullptr)) {
      return ERROR_SUCCESS;
    }
    if (const DWORD error = GetLastError(); error != ERROR_MORE_DATA) return error;
    if (list.allocate(list.size() + missing) != kOk) return ERROR_NOT_ENOUGH_MEMORY;
  }
  return ERROR_MORE_DATA;
}

bool queryIsService() {
  const ServiceManager manager(OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
  if (!manager) {
    kTrace.hex("rv", GetLastError()).message("OpenSCManager failed");
    return false;
  }
  Buffer list;
  DWORD count = 0;
  if (const DWORD error = listRunningServices(manager, list, count); error != ERROR_SUCCESS) {
    kTrace.hex("rv", error).message("EnumServicesStatusEx failed");
    return false;
  }
  const std::span services(reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSA*>(list.data()), count);
  return std::ranges::any_of(
      services, [](const auto& service) { return service.ServiceStatusProcess.dwProcessId == GetCurrentProcessId(); });
}

}  // namespace

bool isLogonProcess() { return isWinlogonProcess() || isLogonUIProcess() || isLsassProcess(); }
bool isSystemProcess() { return isLogonProcess() || isSvchostProcess(); }
bool isSystemOrServiceProcess() { return isSystemProcess() || currentProcessIsService(); }

bool currentProcessIsService() { return isService.get(queryIsService); }

bool cmIsCmckProcess() { return toolIsProcess("cmck") || toolIsProcess("cmck_simuse"); }

bool isEdgeContentProcess() { return containsIgnoringCase(hostExecutablePath().view(), "microsoftedgecp"); }

}  // namespace vornik
