/*
 * Reads, writes, creates and deletes files on the card, and keeps the token's caches in step with
 * it. A file's properties, its size and rights, are fetched first for a cached read or write, and
 * decide whether the contents may be cached and whether the public or the private cache takes
 * them. A change drops the cached entries before the card is called, and new ones are stored only
 * after the call has succeeded. Creating and deleting also work on the directory's listing, which
 * has to lose or renew its entry as well.
 */
#include "ostrel/net/net_files.h"

#include <utility>

#include "ostrel/channel/send.h"
#include "ostrel/files/file_cache.h"
#include "ostrel/net/invoke.h"
#include "ostrel/net/net_card.h"
#include "ostrel/net/net_roles.h"
#include "ostrel/objects/companion_files.h"
#include "tool/base/byte_reader.h"
#include "tool/base/table.h"

namespace vornik {
namespace {

constexpr uint8_t kReadWrite = kNetRead | kNetWrite;

struct AccessRights {
  FileAccess access;
  NetAcl acl;
};

// Each triple holds the rights of the admin, the user and everyone, in that order. The table is
// searched both by condition and by triple, so neither may occur twice, or one of the searches
// could not tell the rows apart.
constexpr AccessRights kAccessRights[] = {
    {kEveryoneReadUserWrite, {kReadWrite, kReadWrite, kNetRead}},
    {kUserWriteExecute, {kNetWrite, kNetWrite | kNetExecute, 0}},
    {kEveryoneReadAdminWrite, {kReadWrite, kNetRead, kNetRead}},
    {kUserReadWrite, {kReadWrite, kReadWrite, 0}},
    {kAdminReadWrite, {kReadWrite, 0, 0}},
};

// The minidriver interface does not have this one.
constexpr AccessRights kEveryoneReadWrite{static_cast<FileAccess>(7), {kReadWrite, kReadWrite, kReadWrite}};

// One file, under the names that the service and the caches know it by.
class NetFile {
 public:
  // The path is built from the names as already cut, so the card and the cache keys mean the same
  // file. "b" in "a" becomes a\b, and with an empty directory the path is just b.
  NetFile(std::string_view dir, std::string_view file) : dir_(dir), file_(file) {
    path_.append(dir_.view()).append(dir_.empty() ? "" : "\\").append(file_.view());
  }

  Status check() const {
    TRY(osrnet_checkName(dir_.view()));
    return osrnet_checkName(file_.view());
  }

  std::string_view path() const { return path_.view(); }
  CacheKey propertiesKey() const { return {"getFileProperties_%s_data", path_.c_str()}; }
  // Files in the root have a key format of their own. "b" in "a" gives fs_a_b_data, but "b_c" in
  // "a" and "c" in "a_b" would both give fs_a_b_c_data, so contents are stored or looked up only
  // where hasOwnDataKey agrees.
  CacheKey dataKey() const {
    return dir_.empty() ? CacheKey(kCacheFileData, file_.c_str())
                        : CacheKey("fs_%s_%s_data", dir_.c_str(), file_.c_str());
  }
  // "a_b" in the root would share its key with "b" in "a".
  bool hasOwnDataKey() const { return path().find('_') == std::string_view::npos; }

 private:
  FileName dir_;
  FileName file_;
  FixedString<2 * (kMaxFileName + 1)> path_;
};

// The default argument is evaluated where changeScope is called, so the trace carries the name of
// the calling function and not of this one.
TraceScope changeScope(std::string_view dir, std::string_view file, const char* function = __builtin_FUNCTION()) {
  const TraceScope trace(kNetServiceModule, function);
  trace.str("parentDirName", dir).str("fileName", file);
  return trace;
}

bool isPublic(const FILE_INFO& info) { return !isPrivateAccess(osr_md_getNetAccessCondition(info.acl)); }

// Reads and writes both choose the cache here, so contents are looked up where they were stored as
// long as the rights stay the same.
TOKEN_CACHE& cacheFor(TOKEN_CONTEXT& token, const FILE_INFO& info) {
  return isPublic(info) ? token.publicCache : token.privateCache;
}

// Where everyone has no right at all, the card is asked each time, and so decides who may read.
bool isCacheable(const NetFile& file, const FILE_INFO& info) { return info.acl.everyone != 0 && file.hasOwnDataKey(); }

void rememberContents(TOKEN_CONTEXT& token, const NetFile& file, const FILE_INFO& info, ByteView data) {
  if (isCacheable(file, info)) cacheSet(cacheFor(token, info), file.dataKey(), data);
}

// Before the call that changes it, since a card that is pulled may or may not have done so.
void forget(TOKEN_CONTEXT& token, const NetFile& file) {
  // Properties are kept in the public cache alone. The contents may lie in either, depending on
  // rights that are not known here, so both are cleared.
  cacheClear(token.publicCache, file.propertiesKey());
  cacheClearBoth(token, file.dataKey());
}

// Expects three bytes of rights and then a little-endian 16-bit size, so that 34 12 at the end
// means 0x1234 bytes. `info` is written only when all five bytes were there; a short entry leaves
// it as it was.
Status parseProperties(ByteView properties, FILE_INFO& info) {
  ByteReader in(properties);
  FILE_INFO parsed;
  // Items in braces are evaluated from left to right, which makes these three reads follow the
  // order of the bytes. Arguments of an ordinary function call would not promise that.
  parsed.acl = {in.u8(), in.u8(), in.u8()};
  parsed.size = in.u16le();
  TRY(in.status());
  info = parsed;
  return kOk;
}

Status askProperties(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, Buffer& properties) {
  // Most of the files that are looked for in this directory are not there, and its listing tells that at no cost.
  if (dir == kP11Dir) {
    // A refused listing arrives as an empty one, so it too ends in kErrNotFound below.
    FILE_DIR files;
    TRY(osrnet_getFiles(token, dir, files));
    if (!osr_findEF(files, dir, file)) return kErrNotFound;
  }
  return osrnet_invokeForBytes(token, mscm::kGetFileProperties, {NetFile(dir, file).path()}, properties);
}

// Who must be logged in to get cached contents for which everyone has more rights than to read.
ROLES guardOfCachedContents(const NetAcl& acl) {
  // With read and write for everyone and for the user, and some right for the admin, the result is
  // ROLES_PIN_ADMIN; if the user may only read, it is ROLES_PIN_USER. If everyone may only read,
  // or the user has no right, no login is asked for.
  if (!(acl.everyone & ~kNetRead) || acl.user == 0) return ROLES_NONE;
  return acl.admin != 0 && (acl.user & ~kNetRead) ? ROLES_PIN_ADMIN : ROLES_PIN_USER;
}

Status checkCachedRead(TOKEN_CONTEXT& token, const NetAcl& acl) {
  const ROLES guard = guardOfCachedContents(acl);
  // Starts as true so that contents without a guard pass with no question about the login.
  bool authenticated = true;
  if (guard != ROLES_NONE) TRY(olsnet_isAuthenticated(token, guard, authenticated));
  return authenticated ? kOk : kErrAccessDenied;
}

Status checkRoom(TOKEN_CONTEXT& token, size_t size) {
  int32_t free = 0;
  TRY(osrnet_getFreeMemory(token, free));
  // std::cmp_less compares by value, so a negative `free` counts as too little instead of turning
  // into a huge unsigned number. A size equal to either limit still passes.
  return size > kMaxFileSize || std::cmp_less(free, size) ? CKR_DEVICE_MEMORY : kOk;
}

}  // namespace

// kEveryoneReadWrite is known only in this direction. Its rights are not in the table, so
// osr_md_getNetAccessCondition gives kUnknownAccess for them.
std::optional<NetAcl> osrnet_aclOf(FileAccess access) {
  if (access == kEveryoneReadWrite.access) return kEveryoneReadWrite.acl;
  const AccessRights* const row = findRow(kAccessRights, access, &AccessRights::access);
  return row ? std::optional(row->acl) : std::nullopt;
}

FileAccess osr_md_getNetAccessCondition(const NetAcl& acl) {
  const AccessRights* const row = findRow(kAccessRights, acl, &AccessRights::acl);
  return row ? row->access : kUnknownAccess;
}

Status osrnet_getFileProperties(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, FILE_INFO& info) {
  const TraceScope trace(kNetServiceModule);
  trace.str("dirName", dir).str("fileName", file);
  return trace.run([&] {
    const NetFile target(dir, file);
    TRY(target.check());
    const CacheKey key = target.propertiesKey();
    Buffer properties;
    // A cached refusal answers for a file that is not there. An entry that does not parse is
    // passed over, and the card's answer replaces it.
    if (cacheGet(token.publicCache, key, properties)) {
      if (equalBytes(properties, kRefusedProperty)) return kErrNotFound;
      if (parseProperties(properties, info) == kOk) return kOk;
    }
    const Status rv = askProperties(token, dir, file, properties);
    // Only kErrNotFound is remembered, since other failures may pass. Creating or writing the file
    // clears this marker through forget.
    if (rv == kErrNotFound) cacheSet(token.publicCache, key, kRefusedProperty);
    TRY(rv);
    // Parsing comes before caching, so an answer that is too short is never stored.
    TRY(parseProperties(properties, info));
    cacheSet(token.publicCache, key, properties);
    return kOk;
  });
}

Status osrnet_readFile(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, size_t maxLength,
                       Buffer& data) {
  const TraceScope trace(kNetServiceModule);
  trace.str("dirName", dir).str("fileName", file);
  return trace.run([&] {
    const NetFile target(dir, file);
    TRY(target.check());
    NetResult result;
    TRY(osrnet_invoke(token, mscm::kReadFile, {target.path(), static_cast<int32_t>(maxLength)}, result));
    // The limit is sent to the card and checked again on its answer, before the caller's `data` is
    // touched.
    if (result.bytes.size() > maxLength) return CKR_BUFFER_TOO_SMALL;
    data = std::move(result.bytes);
    return kOk;
  });
}

Status osrnet_READ(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, Buffer& data) {
  const TraceScope trace(kNetEngineModule);
  trace.str("dirName", dir).str("fileName", file);
  return trace.run([&] {
    FILE_INFO info;
    TRY(osrnet_getFileProperties(token, dir, file, info));
    trace.flag("isPublic", isPublic(info));

    const NetFile target(dir, file);
    Buffer contents;
    const bool cached = isCacheable(target, info) && cacheGet(cacheFor(token, info), target.dataKey(), contents);
    // Cached contents count only when their length agrees with the size in the properties;
    // otherwise the card is read.
    if (cached && contents.size() == info.size) {
      // The card does not take part in a cached read, so the login it might ask for is checked
      // here.
      TRY(checkCachedRead(token, info.acl));
    } else {
      TRY(osrnet_readFile(token, dir, file, info.size, contents));
      // The properties' size was also the limit of the read, so a longer answer has already
      // failed, and this catches a shorter one. It returns before anything is cached.
      if (contents.size() != info.size) return kErrEndOfData;
      rememberContents(token, target, info, contents);
    }
    data = std::move(contents);
    return kOk;
  });
}

Status osrnet_writeFile(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, ByteView data,
                        Caching caching) {
  const TraceScope trace = changeScope(dir, file);
  trace.flag("bUpdateCache", caching == Caching::kOn);
  return trace.run([&] {
    const NetFile target(dir, file);
    TRY(target.check());
    TRY(checkRoom(token, data.size()));
    if (data.empty()) return kOk;
    FILE_INFO info;  // a file whose rights the card does not tell is not cached
    if (caching == Caching::kOn) {
      TRY(osr_allowRefusal(token, osrnet_getFileProperties(token, dir, file, info)));
      trace.flag("isPublic", isPublic(info));
    }

    // This has to follow the query for the rights, which may itself cache the properties. In the
    // other order the size from before the write would stay cached, and osrnet_READ would compare
    // the contents with it.
    forget(token, target);
    TRY(osrnet_invoke(token, mscm::kWriteFile, {target.path(), data}));
    if (caching == Caching::kOn) rememberContents(token, target, info, data);
    return kOk;
  });
}

Status osrnet_createFile(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, const NetAcl& acl,
                         size_t initialSize) {
  const TraceScope trace = changeScope(dir, file);
  trace.dec("initialSize", initialSize);
  return trace.run([&] {
    const NetFile target(dir, file);
    TRY(target.check());
    TRY(checkRoom(token, initialSize));
    FILE_DIR files;
    TRY(osrnet_getFiles(token, dir, files));
    // With one more name the directory could no longer be listed, since osrnet_getFiles fails when
    // the card sends more than kCapacity names.
    if (files.size() == FILE_DIR::kCapacity) return kErrCardFull;

    // The listing is not stored anew here, so the next osrnet_getFiles asks the card.
    osrnet_forgetFiles(token, dir);
    forget(token, target);
    return osrnet_invoke(token, mscm::kCreateFile, {target.path(), bytesOf(acl), static_cast<int32_t>(initialSize)});
  });
}

// Only the name is compared; the rights and size of an existing file may differ from those asked
// for.
Status osrnet_createFileEx(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, const NetAcl& acl,
                           size_t initialSize) {
  FILE_DIR files;
  TRY(osrnet_getFiles(token, dir, files));
  return osr_findEF(files, dir, file) ? kOk : osrnet_createFile(token, dir, file, acl, initialSize);
}

Status osrnet_deleteFile(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file) {
  return changeScope(dir, file).run([&] {
    FILE_DIR files;
    TRY(osrnet_getFiles(token, dir, files));
    const FILE_REC* const record = osr_findEF(files, dir, file);
    if (!record) return kErrNotFound;

    const NetFile target(dir, file);
    osrnet_forgetFiles(token, dir);
    forget(token, target);
    TRY(osrnet_invoke(token, mscm::kDeleteFile, {target.path()}));
    // `record` points into `files`, so the list has to stay unchanged until here. If the card call
    // fails, the listing stays forgotten and is asked for again.
    files.erase(record);
    osrnet_rememberFiles(token, dir, files);
    return kOk;
  });
}

}  // namespace vornik
