#include "pkcs11/cache/cache_file.h"

#include <windows.h>

#include <cwctype>
#include <optional>

#include "tool/base/account.h"
#include "tool/base/file.h"
#include "tool/base/folders.h"
#include "tool/base/text.h"
#include "tool/base/wait_budget.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

// Recorded only when "Level" is -1 or lower.
constexpr TraceModule kModule{.name = "Cache_file", .category = kTraceCategoryCache, .level = -1};

struct CACHE_FILE_HEADER {
  ByteArray<4> version;
  CacheMac mac;
};
constexpr ByteArray<4> kVersion = {0x81, 0xA5, 0xF4, 0x2D};
constexpr uint32_t kMacOffset = offsetof(CACHE_FILE_HEADER, mac);
constexpr uint32_t kImageOffset = sizeof(CACHE_FILE_HEADER);

// A holder of the lock is done within a few milliseconds, and one that keeps it longer is in the way on purpose: after
// a wait in vain, the files are only tried for a while.
constinit Contested lockedFiles;

constexpr std::string_view kFolder = "\\Vornik.cache";
constexpr std::string_view kExtension = ".cache";

PathString folderPath() { return PathString(getTempDir()).append(kFolder); }

std::string_view withoutPadding(const CardSerial& serial) {
  std::string_view text = asText(serial);
  while (!text.empty() && static_cast<int8_t>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// Windows opens a device for these names, in whatever folder and with whatever extension.
bool isDeviceName(std::string_view name) {
  const auto is = [&](std::string_view device) { return equalIgnoringCase(name.substr(0, device.size()), device); };
  if (name.size() == 4) return is("COM") || is("LPT");
  return name.size() == 3 && (is("CON") || is("PRN") || is("AUX") || is("NUL"));
}

// The serial may come from the client service, and must not lead out of the folder.
bool isPlainName(std::string_view name) {
  constexpr std::string_view kPlain = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_ ";
  return name.find_first_not_of(kPlain) == std::string_view::npos && !isDeviceName(name);
}

std::optional<PathString> pathIn(std::string_view name) {
  PathString path = folderPath().append("\\");
  if (path.size() + name.size() + kExtension.size() >= kMaxPath) return std::nullopt;
  return path.append(name).append(kExtension);
}

// Each account has files of its own, named after it, which no other account can change or read: a file that the logon
// process made could not be opened for writing by a user, and one that a user made would serve everybody else.
std::optional<PathString> filePath(const CardSerial& serial, const SidText& account) {
  const std::string_view name = withoutPadding(serial);
  if (!isPlainName(name) || account.empty()) return std::nullopt;
  // A SID has no underscore, so that no serial and account give the name of another pair.
  return pathIn(FixedString<kMaxPath>(name).append("_").append(account.view()).view());
}

// Before accounts had files of their own, all of them shared this one.
std::optional<PathString> sharedFilePath(const CardSerial& serial) {
  const std::string_view name = withoutPadding(serial);
  if (!isPlainName(name)) return std::nullopt;
  return pathIn(name);
}

// Anyone may turn the folder into a junction, and so lead a system process to a file of their choice. Only the open
// handle tells where the path has led.
bool isInCacheFolder(const KernelHandle& file) {
  struct {
    DWORD size;
    std::array<wchar_t, 2 * kMaxPath> text;
  } name{};  // a FILE_NAME_INFO, with room for a temporary folder that is a link itself
  if (!GetFileInformationByHandleEx(file.get(), FileNameInfo, &name, sizeof name)) return false;
  std::wstring_view folder(name.text.data(), name.size / sizeof(wchar_t));
  folder = folder.substr(0, folder.rfind(L'\\'));
  const auto same = [](wchar_t found, char expected) { return std::towlower(found) == std::towlower(expected); };
  return std::ranges::equal(folder.substr(folder.size() - std::min(folder.size(), kFolder.size())), kFolder, same);
}

// The account that the thread acts for, read once for an opening: as a SID for the owner check, and as the text that
// names its files.
struct ActingAccount {
  AccountSid sid = actingAccount();
  SidText text = sidText(sid);
};

// Shared for deletion too, since a stale file must go even while somebody has it open. Follows no link. A file that
// another account made is neither believed nor changed: everyone may write into the folder. `created` tells whether
// this call made the file.
KernelHandle openInFolder(const PathString& path, DWORD access, DWORD disposition, const ActingAccount& account,
                          bool* created = nullptr) {
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // Only a file that this call makes takes the access list; the owner check still keeps out the others' files. Without
  // the list a new file would take the folder's, which lets everyone change it.
  SecurityAttributes accountsOwn;
  if (disposition != OPEN_EXISTING && makeAccountFileSecurity(accountsOwn, account.text.c_str()) != kOk) {
    kTrace.str("path", path.c_str()).message("No access list for a new file");
    return {};
  }
  KernelHandle file = adoptFile(CreateFileA(path.c_str(), access | READ_CONTROL, kShareAll, accountsOwn.get(),
                                            disposition, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  const bool made = file && disposition != OPEN_EXISTING && GetLastError() != ERROR_ALREADY_EXISTS;
  if (!file) {
    kTrace.str("path", path.c_str()).dec("GetLastError()", GetLastError()).message("CreateFile");
  } else if (!isInCacheFolder(file)) {
    kTrace.str("path", path.c_str()).message("Not in the cache folder");
    file.reset();
  } else if (!ObjectOwner(file.get(), SE_FILE_OBJECT).isAccountOrSystem(account.sid)) {
    kTrace.str("path", path.c_str()).message("Another account owns the file");
    file.reset();
  }
  if (created) *created = file && made;
  return file;
}

void deleteInFolder(const std::optional<PathString>& path, const ActingAccount& account) {
  const KernelHandle file = path ? openInFolder(*path, DELETE, OPEN_EXISTING, account) : KernelHandle();
  FILE_DISPOSITION_INFO deleteOnClose{TRUE};
  if (file) SetFileInformationByHandle(file.get(), FileDispositionInfo, &deleteOnClose, sizeof deleteOnClose);
}

Status check(bool succeeded, const char* call) {
  if (succeeded) return kOk;
  kTrace.dec("std_errno()", GetLastError()).message(call);
  return kErrUnexpected;
}

Status readAt(const KernelHandle& file, uint32_t offset, MutableBytes out) {
  TRY(check(fileSeek(file, offset), "std_seek"));
  return check(fileRead(file, out) == out.size(), "std_read");
}

Status writeAt(const KernelHandle& file, uint32_t offset, ByteView bytes) {
  TRY(check(fileSeek(file, offset), "std_seek"));
  return check(bytes.empty() || fileWrite(file, bytes) == bytes.size(), "std_write");
}

// An empty file is new, whoever created it: its creator may have lost the race for the lock, or died.
Status settleVersion(const KernelHandle& file, bool forWriting) {
  if (forWriting && fileGetSize(file) == 0) return writeAt(file, 0, kVersion);
  ByteArray<kVersion.size()> version{};
  TRY(readAt(file, 0, version));
  if (version == kVersion) return kOk;
  kTrace.message("verBuf!=ver0");
  return kErrUnexpected;
}

CacheFile openLocked(const CardSerial& serial, bool forWriting) {
  const ActingAccount account;
  const auto path = filePath(serial, account.text);
  if (!path) return {};
  bool created = false;
  // Reading needs no more, and lets the account's sandboxed processes read its file.
  KernelHandle file = forWriting ? openInFolder(*path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, account, &created)
                                 : openInFolder(*path, GENERIC_READ, OPEN_EXISTING, account);
  if (!file) return {};
  // The file that this account may have shared with all before serves nobody now.
  if (created) deleteInFolder(sharedFilePath(serial), account);

  // The lock covers the version word, which therefore cannot be read while another process holds it. Without the lock
  // the call goes on with what it has in memory.
  const bool absent = lockedFiles.isAbsent();
  const BudgetedWait wait;
  if (!fileLock(file, absent ? 0 : msUntil(wait.deadline()))) {
    if (!absent) lockedFiles.markAbsent();
    kTrace.str("path", path->c_str()).message("The file stays locked");
    return {};
  }
  if (settleVersion(file, forWriting) == kOk) return CacheFile(std::move(file));
  fileUnlock(file);
  return {};
}

}  // namespace

void cachePersistentCreateFolder() { createSharedFolder(folderPath().c_str()); }

CacheFile::~CacheFile() {
  if (handle) fileUnlock(handle);
}

CacheFile cacheFileOpen(const CardSerial& serial, bool forWriting) {
  const TraceScope trace(kModule);
  trace.serial("sn", serial).flag("forWriting", forWriting);
  return trace.run([&] { return openLocked(serial, forWriting); });
}

Status cachePersistentGetDataSize(const CacheFile& file, size_t& size) {
  return TraceScope(kModule).run([&] {
    const uint32_t fileSize = fileGetSize(file.handle);
    if (fileSize < kImageOffset || fileSize > INT32_MAX) return kErrUnexpected;
    size = fileSize - kImageOffset;
    return kOk;
  });
}

Status cachePersistentReadMac(const CacheFile& file, CacheMac& mac) {
  return TraceScope(kModule).run([&] { return readAt(file.handle, kMacOffset, mac); });
}

Status cachePersistentReadData(const CacheFile& file, MutableBytes image) {
  const TraceScope trace(kModule);
  trace.dec("size", image.size());
  return trace.run([&] { return image.empty() ? kOk : readAt(file.handle, kImageOffset, image); });
}

Status cachePersistentWriteMac(const CacheFile& file, const CacheMac& mac) {
  return TraceScope(kModule).run([&] { return writeAt(file.handle, kMacOffset, mac); });
}

Status cachePersistentWriteData(const CacheFile& file, ByteView image) {
  const TraceScope trace(kModule);
  trace.dec("size", image.size());
  return trace.run([&] {
    TRY(writeAt(file.handle, kImageOffset, image));
    return check(fileTruncate(file.handle), "std_write");
  });
}

void cachePersistentClear(const CardSerial& serial) {
  const TraceScope trace(kModule);
  trace.serial("sn", serial);
  trace.run([&] {
    const ActingAccount account;
    deleteInFolder(filePath(serial, account.text), account);
  });
}

}  // namespace vornik
