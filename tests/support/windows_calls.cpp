#include "tests/support/windows_calls.h"

#include <aclapi.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string_view>

#include "tests/support/image.h"

namespace support {
namespace {

constexpr std::string_view kPipePrefix = R"(\\.\pipe\)";

std::array<std::atomic<long long>, static_cast<size_t>(CallKind::kCount)> counts;

// What each replaced import held before, by its name.
std::map<std::string, void*, std::less<>> previous;

// The handles that the module holds of pipes and of the events of their transfers, which it may have made before the
// counting began.
std::mutex handlesMutex;
std::set<HANDLE> pipeHandles;

std::atomic<bool> keepingLog = false;
std::mutex logMutex;
std::vector<std::string> callLog;

std::string narrow(const wchar_t* text) { return text ? std::filesystem::path(text).string() : std::string(); }

void count(CallKind kind, const char* call, const std::string& detail = {}) {
  ++counts[static_cast<size_t>(kind)];
  if (!keepingLog) return;
  const std::scoped_lock lock(logMutex);
  callLog.push_back(detail.empty() ? std::string(call) : std::string(call) + " " + detail);
}

std::string text(const char* value) { return value ? value : ""; }

template <typename Function>
Function* next(std::string_view name) {
  return reinterpret_cast<Function*>(previous.find(name)->second);
}

bool isPipeHandle(HANDLE handle) {
  const std::scoped_lock lock(handlesMutex);
  return pipeHandles.contains(handle);
}

void notePipeHandle(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  const std::scoped_lock lock(handlesMutex);
  pipeHandles.insert(handle);
}

// ---- The registry ----

LSTATUS WINAPI regOpenKeyExA(HKEY key, const char* path, DWORD options, REGSAM access, HKEY* out) {
  count(CallKind::kKeyOpening, "RegOpenKeyExA", text(path));
  return next<decltype(RegOpenKeyExA)>("RegOpenKeyExA")(key, path, options, access, out);
}

LSTATUS WINAPI regOpenKeyExW(HKEY key, const wchar_t* path, DWORD options, REGSAM access, HKEY* out) {
  count(CallKind::kKeyOpening, "RegOpenKeyExW", narrow(path));
  return next<decltype(RegOpenKeyExW)>("RegOpenKeyExW")(key, path, options, access, out);
}

LSTATUS WINAPI regCreateKeyExA(HKEY key, const char* path, DWORD reserved, char* kind, DWORD options, REGSAM access,
                               SECURITY_ATTRIBUTES* security, HKEY* out, DWORD* disposition) {
  count(CallKind::kKeyOpening, "RegCreateKeyExA", text(path));
  return next<decltype(RegCreateKeyExA)>("RegCreateKeyExA")(key, path, reserved, kind, options, access, security, out,
                                                            disposition);
}

LSTATUS WINAPI regCreateKeyExW(HKEY key, const wchar_t* path, DWORD reserved, wchar_t* kind, DWORD options,
                               REGSAM access, SECURITY_ATTRIBUTES* security, HKEY* out, DWORD* disposition) {
  count(CallKind::kKeyOpening, "RegCreateKeyExW", narrow(path));
  return next<decltype(RegCreateKeyExW)>("RegCreateKeyExW")(key, path, reserved, kind, options, access, security, out,
                                                            disposition);
}

LSTATUS WINAPI regQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
  count(CallKind::kValueRead, "RegQueryValueExA", text(name));
  return next<decltype(RegQueryValueExA)>("RegQueryValueExA")(key, name, reserved, type, data, size);
}

LSTATUS WINAPI regQueryValueExW(HKEY key, const wchar_t* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
  count(CallKind::kValueRead, "RegQueryValueExW", narrow(name));
  return next<decltype(RegQueryValueExW)>("RegQueryValueExW")(key, name, reserved, type, data, size);
}

LSTATUS WINAPI regGetValueA(HKEY key, const char* path, const char* name, DWORD flags, DWORD* type, void* data,
                            DWORD* size) {
  count(CallKind::kValueRead, "RegGetValueA", text(name));
  return next<decltype(RegGetValueA)>("RegGetValueA")(key, path, name, flags, type, data, size);
}

LSTATUS WINAPI regGetValueW(HKEY key, const wchar_t* path, const wchar_t* name, DWORD flags, DWORD* type, void* data,
                            DWORD* size) {
  count(CallKind::kValueRead, "RegGetValueW", narrow(name));
  return next<decltype(RegGetValueW)>("RegGetValueW")(key, path, name, flags, type, data, size);
}

// ---- Security information ----

DWORD WINAPI getSecurityInfo(HANDLE object, SE_OBJECT_TYPE type, SECURITY_INFORMATION wanted, PSID* owner, PSID* group,
                             PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
  count(CallKind::kSecurityRead, "GetSecurityInfo");
  return next<decltype(GetSecurityInfo)>("GetSecurityInfo")(object, type, wanted, owner, group, dacl, sacl, descriptor);
}

BOOL WINAPI getKernelObjectSecurity(HANDLE object, SECURITY_INFORMATION wanted, PSECURITY_DESCRIPTOR descriptor,
                                    DWORD size, DWORD* needed) {
  count(CallKind::kSecurityRead, "GetKernelObjectSecurity");
  return next<decltype(GetKernelObjectSecurity)>("GetKernelObjectSecurity")(object, wanted, descriptor, size, needed);
}

BOOL WINAPI getFileSecurityA(const char* path, SECURITY_INFORMATION wanted, PSECURITY_DESCRIPTOR descriptor, DWORD size,
                             DWORD* needed) {
  count(CallKind::kSecurityRead, "GetFileSecurityA");
  return next<decltype(GetFileSecurityA)>("GetFileSecurityA")(path, wanted, descriptor, size, needed);
}

BOOL WINAPI getFileSecurityW(const wchar_t* path, SECURITY_INFORMATION wanted, PSECURITY_DESCRIPTOR descriptor,
                             DWORD size, DWORD* needed) {
  count(CallKind::kSecurityRead, "GetFileSecurityW");
  return next<decltype(GetFileSecurityW)>("GetFileSecurityW")(path, wanted, descriptor, size, needed);
}

BOOL WINAPI getTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, void* out, DWORD size, DWORD* length) {
  count(CallKind::kSecurityRead, "GetTokenInformation");
  return next<decltype(GetTokenInformation)>("GetTokenInformation")(token, kind, out, size, length);
}

BOOL WINAPI openProcessToken(HANDLE process, DWORD access, HANDLE* token) {
  count(CallKind::kSecurityRead, "OpenProcessToken");
  return next<decltype(OpenProcessToken)>("OpenProcessToken")(process, access, token);
}

BOOL WINAPI openThreadToken(HANDLE thread, DWORD access, BOOL asSelf, HANDLE* token) {
  count(CallKind::kSecurityRead, "OpenThreadToken");
  return next<decltype(OpenThreadToken)>("OpenThreadToken")(thread, access, asSelf, token);
}

HANDLE WINAPI openProcess(DWORD access, BOOL inherit, DWORD id) {
  count(CallKind::kSecurityRead, "OpenProcess");
  return next<decltype(OpenProcess)>("OpenProcess")(access, inherit, id);
}

BOOL WINAPI queryImageName(HANDLE process, DWORD flags, wchar_t* name, DWORD* size) {
  count(CallKind::kSecurityRead, "QueryFullProcessImageNameW");
  return next<decltype(QueryFullProcessImageNameW)>("QueryFullProcessImageNameW")(process, flags, name, size);
}

// ---- Mutexes, and the waits of pipe transfers ----

HANDLE WINAPI createMutexA(SECURITY_ATTRIBUTES* security, BOOL owned, const char* name) {
  count(CallKind::kMutex, "CreateMutexA", text(name));
  return next<decltype(CreateMutexA)>("CreateMutexA")(security, owned, name);
}

HANDLE WINAPI openMutexA(DWORD access, BOOL inherit, const char* name) {
  count(CallKind::kMutex, "OpenMutexA", text(name));
  return next<decltype(OpenMutexA)>("OpenMutexA")(access, inherit, name);
}

BOOL WINAPI releaseMutex(HANDLE mutex) {
  count(CallKind::kMutex, "ReleaseMutex");
  return next<decltype(ReleaseMutex)>("ReleaseMutex")(mutex);
}

DWORD WINAPI waitForSingleObject(HANDLE object, DWORD timeout) {
  count(isPipeHandle(object) ? CallKind::kPipe : CallKind::kMutex, "WaitForSingleObject");
  return next<decltype(WaitForSingleObject)>("WaitForSingleObject")(object, timeout);
}

HANDLE WINAPI createEventW(SECURITY_ATTRIBUTES* security, BOOL manual, BOOL initial, const wchar_t* name) {
  count(CallKind::kPipe, "CreateEventW");
  const HANDLE event = next<decltype(CreateEventW)>("CreateEventW")(security, manual, initial, name);
  notePipeHandle(event);
  return event;
}

// ---- Files and pipes ----

HANDLE WINAPI createFileA(const char* path, DWORD access, DWORD sharing, SECURITY_ATTRIBUTES* security,
                          DWORD disposition, DWORD flags, HANDLE pattern) {
  const bool pipe = path != nullptr && std::string_view(path).starts_with(kPipePrefix);
  count(pipe ? CallKind::kPipe : CallKind::kFileOpen, "CreateFileA", text(path));
  const HANDLE file =
      next<decltype(CreateFileA)>("CreateFileA")(path, access, sharing, security, disposition, flags, pattern);
  if (pipe) notePipeHandle(file);
  return file;
}

HANDLE WINAPI createFileW(const wchar_t* path, DWORD access, DWORD sharing, SECURITY_ATTRIBUTES* security,
                          DWORD disposition, DWORD flags, HANDLE pattern) {
  const bool pipe = path != nullptr && std::wstring_view(path).starts_with(LR"(\\.\pipe\)");
  count(pipe ? CallKind::kPipe : CallKind::kFileOpen, "CreateFileW", narrow(path));
  const HANDLE file =
      next<decltype(CreateFileW)>("CreateFileW")(path, access, sharing, security, disposition, flags, pattern);
  if (pipe) notePipeHandle(file);
  return file;
}

BOOL WINAPI waitNamedPipeA(const char* name, DWORD timeout) {
  count(CallKind::kPipe, "WaitNamedPipeA");
  return next<decltype(WaitNamedPipeA)>("WaitNamedPipeA")(name, timeout);
}

BOOL WINAPI setPipeState(HANDLE pipe, DWORD* mode, DWORD* collected, DWORD* timeout) {
  count(CallKind::kPipe, "SetNamedPipeHandleState");
  return next<decltype(SetNamedPipeHandleState)>("SetNamedPipeHandleState")(pipe, mode, collected, timeout);
}

BOOL WINAPI getPipeServer(HANDLE pipe, ULONG* id) {
  count(CallKind::kPipe, "GetNamedPipeServerProcessId");
  return next<decltype(GetNamedPipeServerProcessId)>("GetNamedPipeServerProcessId")(pipe, id);
}

void noteTransferEvent(HANDLE file, const OVERLAPPED* io) {
  if (io != nullptr && isPipeHandle(file)) notePipeHandle(io->hEvent);
}

BOOL WINAPI readFile(HANDLE file, void* out, DWORD size, DWORD* done, OVERLAPPED* io) {
  if (isPipeHandle(file)) count(CallKind::kPipe, "ReadFile");
  noteTransferEvent(file, io);
  return next<decltype(ReadFile)>("ReadFile")(file, out, size, done, io);
}

BOOL WINAPI writeFile(HANDLE file, const void* bytes, DWORD size, DWORD* done, OVERLAPPED* io) {
  if (isPipeHandle(file)) count(CallKind::kPipe, "WriteFile");
  noteTransferEvent(file, io);
  return next<decltype(WriteFile)>("WriteFile")(file, bytes, size, done, io);
}

BOOL WINAPI getOverlappedResult(HANDLE file, OVERLAPPED* io, DWORD* done, BOOL wait) {
  if (isPipeHandle(file)) count(CallKind::kPipe, "GetOverlappedResult");
  return next<decltype(GetOverlappedResult)>("GetOverlappedResult")(file, io, done, wait);
}

BOOL WINAPI cancelIoEx(HANDLE file, OVERLAPPED* io) {
  if (isPipeHandle(file)) count(CallKind::kPipe, "CancelIoEx");
  return next<decltype(CancelIoEx)>("CancelIoEx")(file, io);
}

BOOL WINAPI closeHandle(HANDLE handle) {
  {
    const std::scoped_lock lock(handlesMutex);
    pipeHandles.erase(handle);  // Windows may give the same value to another object
  }
  return next<decltype(CloseHandle)>("CloseHandle")(handle);
}

struct Hook {
  const char* name;
  void* replacement;
};

template <typename Function>
Hook hook(const char* name, Function* replacement) {
  return {name, reinterpret_cast<void*>(replacement)};
}

std::vector<Hook> hooks() {
  return {hook("RegOpenKeyExA", regOpenKeyExA),
          hook("RegOpenKeyExW", regOpenKeyExW),
          hook("RegCreateKeyExA", regCreateKeyExA),
          hook("RegCreateKeyExW", regCreateKeyExW),
          hook("RegQueryValueExA", regQueryValueExA),
          hook("RegQueryValueExW", regQueryValueExW),
          hook("RegGetValueA", regGetValueA),
          hook("RegGetValueW", regGetValueW),
          hook("GetSecurityInfo", getSecurityInfo),
          hook("GetKernelObjectSecurity", getKernelObjectSecurity),
          hook("GetFileSecurityA", getFileSecurityA),
          hook("GetFileSecurityW", getFileSecurityW),
          hook("GetTokenInformation", getTokenInformation),
          hook("OpenProcessToken", openProcessToken),
          hook("OpenThreadToken", openThreadToken),
          hook("OpenProcess", openProcess),
          hook("QueryFullProcessImageNameW", queryImageName),
          hook("CreateMutexA", createMutexA),
          hook("OpenMutexA", openMutexA),
          hook("ReleaseMutex", releaseMutex),
          hook("WaitForSingleObject", waitForSingleObject),
          hook("CreateEventW", createEventW),
          hook("CreateFileA", createFileA),
          hook("CreateFileW", createFileW),
          hook("WaitNamedPipeA", waitNamedPipeA),
          hook("SetNamedPipeHandleState", setPipeState),
          hook("GetNamedPipeServerProcessId", getPipeServer),
          hook("ReadFile", readFile),
          hook("WriteFile", writeFile),
          hook("GetOverlappedResult", getOverlappedResult),
          hook("CancelIoEx", cancelIoEx),
          hook("CloseHandle", closeHandle)};
}

// Set while an object lives.
std::atomic<bool> counting = false;

}  // namespace

WindowsCalls::WindowsCalls(HMODULE module) {
  if (counting.exchange(true)) throw std::logic_error("only one WindowsCalls may count at a time");
  std::map<std::string, void*, std::less<>> found;
  for (const Import& import : importsOf(module)) found.emplace(import.name, *import.slot);
  previous.clear();
  for (const Hook& hook : hooks()) {
    const auto held = found.find(std::string_view(hook.name));
    if (held == found.end()) continue;  // a module that never calls it
    previous.emplace(hook.name, held->second);
  }
  for (const Hook& hook : hooks()) {
    if (!previous.contains(std::string_view(hook.name))) continue;
    replacements_.emplace_back(module, hook.name, reinterpret_cast<void (*)()>(hook.replacement));
  }
  reset();
}

WindowsCalls::~WindowsCalls() {
  replacements_.clear();
  {
    const std::scoped_lock lock(handlesMutex);
    pipeHandles.clear();
  }
  keepingLog = false;
  counting = false;
}

void WindowsCalls::reset() {
  for (std::atomic<long long>& kind : counts) kind = 0;
  const std::scoped_lock lock(logMutex);
  callLog.clear();
}

void WindowsCalls::keepLog(bool keep) { keepingLog = keep; }

std::vector<std::string> WindowsCalls::log() const {
  const std::scoped_lock lock(logMutex);
  return callLog;
}

long long WindowsCalls::count(CallKind kind) const { return counts[static_cast<size_t>(kind)]; }

std::string WindowsCalls::nameOf(CallKind kind) {
  switch (kind) {
    case CallKind::kKeyOpening: return "key openings";
    case CallKind::kValueRead: return "value reads";
    case CallKind::kSecurityRead: return "security reads";
    case CallKind::kMutex: return "mutex calls";
    case CallKind::kPipe: return "pipe calls";
    case CallKind::kFileOpen: return "file opens";
    case CallKind::kCount: break;
  }
  return "calls";
}

const WarmOperationLimits& warmOperationLimits(std::string_view operation) {
  for (const WarmOperationLimits& limits : kWarmOperationLimits) {
    if (operation == limits.operation) return limits;
  }
  throw std::invalid_argument("no limits for " + std::string(operation));
}

}  // namespace support
