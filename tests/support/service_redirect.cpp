#include "tests/support/service_redirect.h"

#include <string_view>

#include "sim/client_service.h"

namespace support {
namespace {

using sim::ClientService;

constexpr const char* kKernel = "kernel32.dll";

// A name of the service, and the one that stands for it in this process.
struct Alias {
  std::string_view plain;
  std::string suffixed;
};

Alias aliases[] = {
    {ClientService::kLiveMutexName, {}}, {ClientService::kClientMutexName, {}}, {ClientService::kPipeName, {}}};

const char* redirected(const char* name) {
  for (const Alias& alias : aliases) {
    if (name != nullptr && alias.plain == name) return alias.suffixed.c_str();
  }
  return name;
}

HANDLE WINAPI openMutex(DWORD access, BOOL inherit, const char* name) {
  static auto* const real = realFunction<decltype(OpenMutexA)>(kKernel, "OpenMutexA");
  return real(access, inherit, redirected(name));
}

HANDLE WINAPI createFile(const char* name, DWORD access, DWORD sharing, SECURITY_ATTRIBUTES* security,
                         DWORD disposition, DWORD flags, HANDLE pattern) {
  static auto* const real = realFunction<decltype(CreateFileA)>(kKernel, "CreateFileA");
  return real(redirected(name), access, sharing, security, disposition, flags, pattern);
}

BOOL WINAPI waitNamedPipe(const char* name, DWORD timeout) {
  static auto* const real = realFunction<decltype(WaitNamedPipeA)>(kKernel, "WaitNamedPipeA");
  return real(redirected(name), timeout);
}

}  // namespace

ServiceRedirect::ServiceRedirect(HMODULE module, const std::string& suffix) {
  for (Alias& alias : aliases) alias.suffixed = std::string(alias.plain) + suffix;
  if (!imports(module, "OpenMutexA")) return;  // such a module never looks for the service
  replacements_.emplace_back(module, "OpenMutexA", &openMutex);
  replacements_.emplace_back(module, "CreateFileA", &createFile);
  replacements_.emplace_back(module, "WaitNamedPipeA", &waitNamedPipe);
}

}  // namespace support
