#include "tool/base/account.h"

#include <sddl.h>

#include <algorithm>

#include "tool/base/once.h"

namespace vornik {
namespace {

// They can take any object of the machine, whatever its security says.
constexpr WELL_KNOWN_SID_TYPE kMachineAccounts[] = {WinLocalSystemSid, WinBuiltinAdministratorsSid};

AccountSid readAccount(HANDLE token) {
  alignas(TOKEN_USER) ByteArray<sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE> user{};
  AccountSid account;
  DWORD size = 0;
  if (GetTokenInformation(token, TokenUser, user.data(), user.size(), &size)) {
    CopySid(account.bytes.size(), account.get(), reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
  }
  return account;
}

// The process's account does not change, and an entry opens the cache file every time.
constinit Lazy<AccountSid> processAccount;

}  // namespace

bool AccountSid::isValid() const { return IsValidSid(get()); }

bool AccountSid::operator==(PSID sid) const { return isValid() && sid && EqualSid(get(), sid); }

AccountSid actingAccount() {
  HANDLE impersonation = nullptr;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &impersonation)) {
    const KernelHandle token(impersonation);
    return readAccount(token.get());
  }
  return processAccount.get([] {
    HANDLE process = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &process)) return AccountSid{};
    const KernelHandle token(process);
    return readAccount(token.get());
  });
}

SidText sidText(const AccountSid& account) {
  char* text = nullptr;
  if (!account.isValid() || !ConvertSidToStringSidA(account.get(), &text)) return {};
  const UniqueHandle<void*, LocalFree> owner(text);
  const SidText whole(text);
  return whole.view() == text ? whole : SidText();  // a part of it would name another account
}

ObjectOwner::ObjectOwner(HANDLE object, SE_OBJECT_TYPE type) {
  PSID owner = nullptr;
  error_ =
      GetSecurityInfo(object, type, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, descriptor_.put());
  if (error_ == ERROR_SUCCESS && owner && IsValidSid(owner)) owner_ = owner;
}

bool ObjectOwner::isAnyOf(std::span<const WELL_KNOWN_SID_TYPE> accounts) const {
  return owner_ && std::ranges::any_of(accounts, [&](auto account) { return IsWellKnownSid(owner_, account); });
}

bool ObjectOwner::isAccountOrSystem(const AccountSid& account) const {
  return owner_ && (isAnyOf(kMachineAccounts) || account == owner_);
}

}  // namespace vornik
