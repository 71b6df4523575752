#include "tool/host/object_security.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>

#include "tool/base/thread_data.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

using LocalBlock = UniqueHandle<void*, LocalFree>;

// They can take any object of the machine, whatever its security says.
constexpr WELL_KNOWN_SID_TYPE kMachineAccounts[] = {WinLocalSystemSid, WinBuiltinAdministratorsSid};
constexpr char kMachineAccountsSddl[] = "D:P(A;;0x%lx;;;SY)(A;;0x%lx;;;BA)";
constexpr char kAccountSddl[] = "(A;;0x%lx;;;%s)";

// A protected list, of which nothing is inherited, for the machine's accounts and at most two more.
using SddlText = FixedString<1024>;

// Room for TOKEN_USER, TOKEN_OWNER or TOKEN_APPCONTAINER_INFORMATION, each of which begins with its SID's address.
struct SidRecord {
  alignas(TOKEN_USER) uint8_t bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
};

// Null when the token has no such SID, as a process outside an app container has no container.
PSID readSid(HANDLE token, TOKEN_INFORMATION_CLASS kind, SidRecord& record) {
  DWORD size = 0;
  if (!GetTokenInformation(token, kind, record.bytes, sizeof record.bytes, &size)) return nullptr;
  const PSID sid = reinterpret_cast<const TOKEN_OWNER*>(record.bytes)->Owner;
  return sid && IsValidSid(sid) ? sid : nullptr;
}

// The SIDs of the process's own token.
struct ProcessSids {
  SidRecord userRecord{};
  SidRecord ownerRecord{};
  SidRecord containerRecord{};
  PSID user = nullptr;
  PSID owner = nullptr;      // whom the process's new objects belong to
  PSID container = nullptr;  // null outside an app container
};

Status readProcessSids(ProcessSids& sids) {
  KernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return lastWin32Failure();
  sids.user = readSid(token.get(), TokenUser, sids.userRecord);
  sids.owner = readSid(token.get(), TokenOwner, sids.ownerRecord);
  sids.container = readSid(token.get(), TokenAppContainerSid, sids.containerRecord);
  return sids.user ? kOk : lastWin32Failure();
}

Status appendAccount(SddlText& sddl, PSID sid, DWORD rights) {
  LocalBlock text;
  if (!ConvertSidToStringSidA(sid, reinterpret_cast<char**>(text.put()))) return lastWin32Failure();
  sddl.append(SddlText::format(kAccountSddl, rights, static_cast<const char*>(text.get())).view());
  return kOk;
}

// Null when it cannot be read; `descriptor` holds it.
PSID ownerOf(HANDLE object, LocalBlock& descriptor) {
  PSID owner = nullptr;
  const DWORD error = GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                      nullptr, descriptor.put());
  if (error != ERROR_SUCCESS) kTrace.hex("rv", error).message("GetSecurityInfo failed");
  return error == ERROR_SUCCESS ? owner : nullptr;
}

bool isAnyOf(PSID owner, std::span<const WELL_KNOWN_SID_TYPE> accounts) {
  return std::ranges::any_of(accounts, [&](WELL_KNOWN_SID_TYPE account) { return IsWellKnownSid(owner, account); });
}

}  // namespace

ProcessIdentity::ProcessIdentity() {
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, impersonation_.put())) return;  // none
  if (!RevertToSelf()) impersonation_.reset();  // then it goes on as the caller, and nothing is to be restored
}

ProcessIdentity::~ProcessIdentity() {
  if (impersonation_ && !SetThreadToken(nullptr, impersonation_.get())) {
    kTrace.hex("rv", GetLastError()).message("SetThreadToken failed");
  }
}

Status makeProcessOnlySecurity(SecurityAttributes& security, DWORD rights) {
  ProcessSids sids;
  TRY(readProcessSids(sids));
  auto sddl = SddlText::format(kMachineAccountsSddl, rights, rights);
  TRY(appendAccount(sddl, sids.user, rights));
  if (sids.container) TRY(appendAccount(sddl, sids.container, rights));
  return security.parse(sddl.c_str());
}

bool isOwnedByAny(HANDLE object, std::span<const WELL_KNOWN_SID_TYPE> accounts) {
  LocalBlock descriptor;
  const PSID owner = ownerOf(object, descriptor);
  return owner && isAnyOf(owner, accounts);
}

bool isOwnedByProcessOrSystem(HANDLE object) {
  LocalBlock descriptor;
  const PSID owner = ownerOf(object, descriptor);
  if (!owner) return false;
  if (isAnyOf(owner, kMachineAccounts)) return true;
  ProcessSids sids;
  if (readProcessSids(sids) != kOk) return false;
  return EqualSid(owner, sids.user) || (sids.owner && EqualSid(owner, sids.owner));
}

}  // namespace vornik
