#include "tool/base/file.h"

#include <windows.h>

#include "tool/base/clock.h"
#include "tool/base/text.h"

namespace vornik {
namespace {

constexpr DWORD kLockedBytes = 1;
constexpr uint32_t kLockPollMs = 5;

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

}  // namespace vornik
