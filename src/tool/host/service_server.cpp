#include "tool/host/service_server.h"

#include <algorithm>

#include "tool/base/memory.h"
#include "tool/base/module.h"
#include "tool/base/thread_data.h"
#include "tool/base/unique_handle.h"
#include "tool/host/installation.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr WELL_KNOWN_SID_TYPE kServiceAccounts[] = {WinLocalSystemSid, WinLocalServiceSid, WinNetworkServiceSid};

// NT SERVICE\name, the account that the service manager gives a service of its own.
bool isVirtualServiceAccount(PSID sid) {
  constexpr SID_IDENTIFIER_AUTHORITY kNtAuthority = SECURITY_NT_AUTHORITY;
  const SID_IDENTIFIER_AUTHORITY* const authority = GetSidIdentifierAuthority(sid);
  return std::ranges::equal(authority->Value, kNtAuthority.Value) && *GetSidSubAuthorityCount(sid) > 1 &&
         *GetSidSubAuthority(sid, 0) == SECURITY_SERVICE_ID_BASE_RID;
}

bool isServiceAccount(PSID sid) {
  return std::ranges::any_of(kServiceAccounts, [&](auto account) { return IsWellKnownSid(sid, account); }) ||
         isVirtualServiceAccount(sid);
}

bool runsInstalledImage(HANDLE process) {
  WidePath expected{};
  if (!getZqvServicePath(expected)) return false;
  WidePath image{};
  DWORD size = static_cast<DWORD>(image.size());
  if (!QueryFullProcessImageNameW(process, 0, image.data(), &size)) {
    kTrace.hex("rv", GetLastError()).message("QueryFullProcessImageNameW failed");
    return false;
  }
  if (CompareStringOrdinal(image.data(), -1, expected.data(), -1, TRUE) == CSTR_EQUAL) return true;
  kTrace.wstr("image", image.data()).message("The pipe's server is not the installed service");
  return false;
}

bool runsAsService(HANDLE process) {
  KernelHandle token;
  if (!OpenProcessToken(process, TOKEN_QUERY, token.put())) {
    kTrace.hex("rv", GetLastError()).message("OpenProcessToken failed");
    return false;
  }
  alignas(TOKEN_USER) uint8_t user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenUser, user, sizeof user, &size)) {
    kTrace.hex("rv", GetLastError()).message("GetTokenInformation failed");
    return false;
  }
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(user)->User.Sid;
  if (sid && IsValidSid(sid) && isServiceAccount(sid)) return true;
  kTrace.message("The pipe's server does not run as a service");
  return false;
}

// The last process that passed both checks. Its handle is kept open, so that its id goes to no other process while
// it is known here: a server with that id is the same process, whose image and account cannot have changed.
struct VerifiedServer {
  KernelHandle process;
  ULONG id = 0;
};
constinit Immortal<VerifiedServer> verified;

bool isVerified(ULONG id) {
  const ModuleLockGuard lock;
  return verified->process && verified->id == id;
}

void remember(KernelHandle process, ULONG id) {
  const ModuleLockGuard lock;
  verified->process = std::move(process);
  verified->id = id;
}

}  // namespace

bool isInstalledServiceServer(HANDLE pipe) {
  ULONG id = 0;
  if (!GetNamedPipeServerProcessId(pipe, &id)) {
    kTrace.hex("rv", GetLastError()).message("GetNamedPipeServerProcessId failed");
    return false;
  }
  if (isVerified(id)) return true;
  KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  if (!process) {
    kTrace.dec("pid", id).hex("rv", GetLastError()).message("OpenProcess failed");
    return false;
  }
  if (!runsInstalledImage(process.get()) || !runsAsService(process.get())) return false;
  remember(std::move(process), id);
  return true;
}

void forgetServiceServer() { remember({}, 0); }

}  // namespace vornik
