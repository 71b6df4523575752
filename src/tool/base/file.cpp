#include "tool/base/file.h"

#include <windows.h>

#include <aclapi.h>

#include "tool/base/clock.h"
#include "tool/base/once.h"
#include "tool/base/text.h"

namespace vornik {
namespace {

constexpr DWORD kLockedBytes = 1;
constexpr uint32_t kLockPollMs = 5;

constexpr WELL_KNOWN_SID_TYPE kTrustedOwners[] = {WinLocalSystemSid, WinBuiltinAdministratorsSid};

using SidBytes = ByteArray<SECURITY_MAX_SID_SIZE>;

// The token's account, or all zero when it cannot be read.
SidBytes readAccount(HANDLE token) {
  alignas(TOKEN_USER) ByteArray<sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE> user{};
  SidBytes account{};
  DWORD size = 0;
  if (GetTokenInformation(token, TokenUser, user.data(), user.size(), &size)) {
    CopySid(account.size(), account.data(), reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
  }
  return account;
}

bool isAccount(const SidBytes& account, PSID sid) {
  void* const known = const_cast<uint8_t*>(account.data());  // the calls take no const, and change nothing
  return IsValidSid(known) && EqualSid(known, sid);
}

// The process's account does not change, so it is read once: an entry opens the cache file every time.
constinit Lazy<SidBytes> processAccount;

// Whether `sid` is the account that the thread acts for: that of its impersonation, else the process's.
bool isCurrentAccount(PSID sid) {
  HANDLE impersonation = nullptr;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &impersonation)) {
    const KernelHandle token(impersonation);
    return isAccount(readAccount(token.get()), sid);
  }
  const SidBytes& account = processAccount.get([] {
    HANDLE process = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &process)) return SidBytes{};
    const KernelHandle token(process);
    return readAccount(token.get());
  });
  return isAccount(account, sid);
}

constexpr DWORD asCount(size_t size) { return static_cast<DWORD>(std::min<size_t>(size, MAXDWORD)); }

}  // namespace

KernelHandle adoptFile(void* handle) { return KernelHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle); }

bool fileSeek(const KernelHandle& file, uint32_t offset) {
  return SetFilePointerEx(file.get(), LARGE_INTEGER{.QuadPart = offset}, nullptr, FILE_BEGIN);
}

std::optional<size_t> fileRead(const KernelHandle& file, MutableBytes out) {
  DWORD count = 0;
  if (!ReadFile(file.get(), out.data(), asCount(out.size()), &count, nullptr)) return {};
  return count;
}

std::optional<size_t> fileWrite(const KernelHandle& file, ByteView bytes) {
  DWORD count = 0;
  if (!WriteFile(file.get(), bytes.data(), asCount(bytes.size()), &count, nullptr)) return {};
  return count;
}

uint32_t fileGetSize(const KernelHandle& file) { return GetFileSize(file.get(), nullptr); }

bool fileTruncate(const KernelHandle& file) { return SetEndOfFile(file.get()); }

uint32_t fileDelete(const char* path) {
  const Vector<wchar_t> wide = toolUtf8ToWideDup(path);
  if (wide.empty()) return ERROR_NOT_ENOUGH_MEMORY;
  return DeleteFileW(wide.data()) ? ERROR_SUCCESS : GetLastError();
}

bool fileLock(const KernelHandle& file, uint32_t timeoutMs) {
  const int64_t deadline = toolTickMs() + timeoutMs;
  for (;;) {
    OVERLAPPED atStart{};
    if (LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, kLockedBytes, 0, &atStart)) {
      return true;
    }
    if (GetLastError() != ERROR_LOCK_VIOLATION || toolTickMs() >= deadline) return false;
    toolSleepMs(kLockPollMs);
  }
}

void fileUnlock(const KernelHandle& file) { UnlockFile(file.get(), 0, 0, kLockedBytes, 0); }

bool fileHasTrustedOwner(const KernelHandle& file) {
  PSID owner = nullptr;
  UniqueHandle<void*, LocalFree> descriptor;
  if (GetSecurityInfo(file.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      descriptor.put()) != ERROR_SUCCESS ||
      !owner) {
    return false;
  }
  return std::ranges::any_of(kTrustedOwners, [&](auto account) { return IsWellKnownSid(owner, account); }) ||
         isCurrentAccount(owner);
}

}  // namespace vornik
