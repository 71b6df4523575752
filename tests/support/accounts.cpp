#include "tests/support/accounts.h"

#include <aclapi.h>
#include <sddl.h>

#include <stdexcept>
#include <vector>

#include "tests/support/import_replacement.h"

namespace support {
namespace {

HANDLE callersToken() {
  HANDLE process = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &process)) throw std::runtime_error("no process token");
  std::vector<BYTE> user(sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE);
  DWORD size = 0;
  HANDLE restricted = nullptr;
  HANDLE impersonation = nullptr;
  if (GetTokenInformation(process, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size)) {
    SID_AND_ATTRIBUTES denied = {reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, 0};
    if (CreateRestrictedToken(process, 0, 1, &denied, 0, nullptr, 0, nullptr, &restricted)) {
      DuplicateTokenEx(restricted, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenImpersonation,
                       &impersonation);
      CloseHandle(restricted);
    }
  }
  CloseHandle(process);
  if (!impersonation) throw std::runtime_error("no token for the caller");
  return impersonation;
}

PSID anotherAccount() {
  static const PSID sid = [] {
    PSID made = nullptr;
    ConvertStringSidToSidA(kAnotherAccount, &made);
    return made;
  }();
  return sid;
}

}  // namespace

ImpersonatedCaller::ImpersonatedCaller() : token_(callersToken()) {
  if (!SetThreadToken(nullptr, token_)) throw std::runtime_error("cannot impersonate the caller");
}

ImpersonatedCaller::~ImpersonatedCaller() {
  RevertToSelf();
  CloseHandle(token_);
}

bool threadImpersonates() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return false;
  CloseHandle(token);
  return true;
}

std::string textOf(PSID sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) throw std::runtime_error("not a SID");
  const std::string copy = text;
  LocalFree(text);
  return copy;
}

std::string processAccount() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  alignas(TOKEN_USER) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  const BOOL read = GetTokenInformation(token, TokenUser, user, sizeof user, &size);
  CloseHandle(token);
  if (!read) throw std::runtime_error("no account");
  return textOf(reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
}

BOOL WINAPI impersonationOfAnotherAccount(HANDLE token, TOKEN_INFORMATION_CLASS kind, void* out, DWORD size,
                                          DWORD* length) {
  static auto* const real = realFunction<decltype(GetTokenInformation)>("advapi32.dll", "GetTokenInformation");
  TOKEN_TYPE type = TokenPrimary;
  DWORD typeLength = 0;
  if (kind != TokenUser || !real(token, TokenType, &type, sizeof type, &typeLength) || type != TokenImpersonation) {
    return real(token, kind, out, size, length);
  }
  *length = static_cast<DWORD>(sizeof(TOKEN_USER) + GetLengthSid(anotherAccount()));
  if (size < *length) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* const user = static_cast<TOKEN_USER*>(out);
  *user = {{user + 1, 0}};
  CopySid(GetLengthSid(anotherAccount()), user + 1, anotherAccount());
  return TRUE;
}

DWORD WINAPI filesOfAnotherAccount(HANDLE object, SE_OBJECT_TYPE type, SECURITY_INFORMATION which, PSID* owner,
                                   PSID* group, PACL* list, PACL* labels, PSECURITY_DESCRIPTOR* descriptor) {
  static auto* const real = realFunction<decltype(GetSecurityInfo)>("advapi32.dll", "GetSecurityInfo");
  if (type != SE_FILE_OBJECT || which != OWNER_SECURITY_INFORMATION || !owner || !descriptor) {
    return real(object, type, which, owner, group, list, labels, descriptor);
  }
  const std::string sddl = std::string("O:") + kAnotherAccount;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, descriptor, nullptr)) {
    return GetLastError();
  }
  BOOL defaulted = FALSE;
  GetSecurityDescriptorOwner(*descriptor, owner, &defaulted);
  return ERROR_SUCCESS;
}

std::map<std::string, ACCESS_MASK> accessList(PSECURITY_DESCRIPTOR descriptor) {
  if (!descriptor) return {{"inherited", 0}};
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL list = nullptr;
  if (!GetSecurityDescriptorControl(descriptor, &control, &revision) ||
      !GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted)) {
    throw std::runtime_error("not a security descriptor");
  }
  if (!present) return {{"inherited", 0}};
  if (!list) return {{"everyone, for want of a list", GENERIC_ALL}};
  std::map<std::string, ACCESS_MASK> rights;
  if (control & SE_DACL_PROTECTED) rights["protected"] = 0;
  for (DWORD index = 0; index < list->AceCount; ++index) {
    void* entry = nullptr;
    GetAce(list, index, &entry);
    const auto* const allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) throw std::runtime_error("an entry that allows nothing");
    rights[textOf(const_cast<DWORD*>(&allowed->SidStart))] |= allowed->Mask;
  }
  return rights;
}

}  // namespace support
