#include "tests/support/service_redirect.h"

#include <sddl.h>

#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include "sim/client_service.h"

namespace support {
namespace {

using sim::ClientService;

constexpr const char* kKernel = "kernel32.dll";
constexpr const char* kAdvapi = "advapi32.dll";
constexpr const char* kSuiteKey = R"(SOFTWARE\TRALMOR\AUTHENTICATION)";
constexpr const char* kLocalSystem = "S-1-5-18";

// A name of the service, and the one that stands for it in this process.
struct Alias {
  std::string_view plain;
  std::string suffixed;
};

Alias aliases[] = {
    {ClientService::kLiveMutexName, {}}, {ClientService::kClientMutexName, {}}, {ClientService::kPipeName, {}}};

// The services' process as the module sees it, and what the module asked of it.
struct Host {
  std::mutex mutex;
  DWORD id = 0;
  std::wstring image;
  std::string account;
  std::set<HANDLE> tokens;  // the module's open handles of its token
  std::vector<DWORD> access;
};

Host host;

const char* redirected(const char* name) {
  for (const Alias& alias : aliases) {
    if (name != nullptr && alias.plain == name) return alias.suffixed.c_str();
  }
  return name;
}

bool isHost(HANDLE process) { return process != GetCurrentProcess() && GetProcessId(process) == host.id; }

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

HANDLE WINAPI openProcess(DWORD access, BOOL inherit, DWORD id) {
  static auto* const real = realFunction<decltype(OpenProcess)>(kKernel, "OpenProcess");
  if (id == host.id) {
    const std::scoped_lock lock(host.mutex);
    host.access.push_back(access);
  }
  return real(access, inherit, id);
}

BOOL WINAPI queryImageName(HANDLE process, DWORD flags, wchar_t* name, DWORD* size) {
  static auto* const real = realFunction<decltype(QueryFullProcessImageNameW)>(kKernel, "QueryFullProcessImageNameW");
  if (!isHost(process)) return real(process, flags, name, size);
  const std::scoped_lock lock(host.mutex);
  if (*size <= host.image.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  *size = static_cast<DWORD>(host.image.copy(name, host.image.size()));
  name[*size] = L'\0';
  return TRUE;
}

BOOL WINAPI openProcessToken(HANDLE process, DWORD access, HANDLE* token) {
  static auto* const real = realFunction<decltype(OpenProcessToken)>(kAdvapi, "OpenProcessToken");
  const BOOL opened = real(process, access, token);
  if (opened && isHost(process)) {
    const std::scoped_lock lock(host.mutex);
    host.tokens.insert(*token);
  }
  return opened;
}

BOOL WINAPI closeHandle(HANDLE handle) {
  static auto* const real = realFunction<decltype(CloseHandle)>(kKernel, "CloseHandle");
  {
    const std::scoped_lock lock(host.mutex);
    host.tokens.erase(handle);
  }
  return real(handle);
}

}  // namespace

BOOL WINAPI tokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, void* out, DWORD size, DWORD* length) {
  static auto* const real = realFunction<decltype(GetTokenInformation)>(kAdvapi, "GetTokenInformation");
  std::unique_lock lock(host.mutex);
  if (kind != TokenUser || !host.tokens.contains(token)) {
    lock.unlock();
    return real(token, kind, out, size, length);
  }
  PSID sid = nullptr;
  if (!ConvertStringSidToSidA(host.account.c_str(), &sid)) return FALSE;
  *length = static_cast<DWORD>(sizeof(TOKEN_USER) + GetLengthSid(sid));
  const bool fits = size >= *length;
  if (fits) {
    auto* const user = static_cast<TOKEN_USER*>(out);
    user->User = {user + 1, 0};
    CopySid(GetLengthSid(sid), user + 1, sid);
  }
  LocalFree(sid);
  if (!fits) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return fits;
}

ServiceRedirect::ServiceRedirect(HMODULE module, const Sandbox& sandbox) {
  for (Alias& alias : aliases) alias.suffixed = std::string(alias.plain) + sandbox.id();
  sandbox.setValue(HKEY_LOCAL_MACHINE, kSuiteKey, "Path", (sandbox.folder() / "suite").string());
  {
    const std::scoped_lock lock(host.mutex);
    host.id = sandbox.hostProcessId();
    host.access.clear();
  }
  presentServiceAs(installedImage(sandbox), kLocalSystem);
  if (!imports(module, "OpenMutexA")) return;  // such a module never looks for the service
  replacements_.emplace_back(module, "OpenMutexA", &openMutex);
  replacements_.emplace_back(module, "CreateFileA", &createFile);
  replacements_.emplace_back(module, "WaitNamedPipeA", &waitNamedPipe);
  replacements_.emplace_back(module, "OpenProcess", &openProcess);
  replacements_.emplace_back(module, "QueryFullProcessImageNameW", &queryImageName);
  replacements_.emplace_back(module, "OpenProcessToken", &openProcessToken);
  replacements_.emplace_back(module, "GetTokenInformation", &tokenInformation);
  replacements_.emplace_back(module, "CloseHandle", &closeHandle);
}

ServiceRedirect::~ServiceRedirect() {
  replacements_.clear();
  const std::scoped_lock lock(host.mutex);
  host.tokens.clear();
}

std::wstring ServiceRedirect::installedImage(const Sandbox& sandbox) {
  return (sandbox.folder() / "suite" / "ZQV" / "x64" / "ZQVSRV.exe").wstring();
}

void ServiceRedirect::presentServiceAs(const std::wstring& image, const std::string& account) {
  const std::scoped_lock lock(host.mutex);
  host.image = image;
  host.account = account;
}

std::vector<DWORD> ServiceRedirect::accessAsked() {
  const std::scoped_lock lock(host.mutex);
  return host.access;
}

void ServiceRedirect::forgetAccess() {
  const std::scoped_lock lock(host.mutex);
  std::exchange(host.access, {});
}

}  // namespace support
