/*
 * Lists the card's directories and their files, and creates and deletes directories. A listing
 * comes from the public cache if a usable entry is there; otherwise the card is asked, and its
 * names are filtered, cut and stored. A change to the directories fetches the current list first,
 * drops the cached entries, calls the card, and puts the updated list back only after success. The
 * calls that create and delete files use the same functions to forget and remember a listing.
 */
#include "ostrel/net/net_listings.h"

#include <algorithm>

#include "ostrel/net/invoke.h"

namespace vornik {
namespace {

constexpr char kCacheDirectories[] = "readDirDir_root_data";

// Listing this gives the directories.
constexpr std::string_view kAllDirectories = "root";

// These cards know no ids, but a record needs one to count as used.
constexpr uint16_t kNetFileId = 0x00FF;

// The name is cut as it is for the card, so "directory1" and "director" share the entry
// getFiles_director_data.
CacheKey filesKey(std::string_view dir) { return {"getFiles_%s_data", FileName(dir).c_str()}; }

// The cache holds a list as an MD card would.
template <class Encode>
void rememberList(TOKEN_CONTEXT& token, const CacheKey& key, size_t size, Encode encode) {
  Buffer image;
  // Without memory for the new list the old entry is dropped, as it may be out of date. The
  // failure is not reported, because the list can be asked for again.
  if (image.allocate(size) != kOk) return cacheClear(token.publicCache, key);
  ByteWriter out(image);
  encode(out);
  cacheSet(token.publicCache, key, image);
}

void rememberDirectories(TOKEN_CONTEXT& token, const DIR_DIR& dirs) {
  rememberList(token, kCacheDirectories, kDirDirSize, [&](ByteWriter& out) { encodeDirDir(dirs, out); });
}

// kErrNotFound when the card refuses; kErrInvalidData for more than `capacity` names.
Status askNames(TOKEN_CONTEXT& token, std::string_view dir, const CacheKey& key, size_t capacity, NetResult& names) {
  TRY(osrnet_noteRefusal(token, osrnet_invoke(token, mscm::kGetFiles, {dir}, names), key, kRefusedRecord));
  // Counts the whole answer, including names that are left out later. The callers append to an
  // emptied list, so they stay within its capacity.
  return names.strings.size() <= capacity ? kOk : kErrInvalidData;
}

// Whether a caller could give the name back to us. One with a separator would also lead into another directory.
bool isUsableName(const Buffer& item) {
  // The test for an empty name is needed because all_of is true when there are no characters.
  if (!item.empty() && std::ranges::all_of(asText(item), isFileNameCharacter)) return true;
  kTrace.str("item->buffer", asText(item)).message("Name left out");
  return false;
}

FileName nameOf(const Buffer& item) {
  if (item.size() > kMaxFileName) kTrace.str("item->buffer", asText(item)).dec("item->len", item.size());
  return FileName(asText(item));
}

}  // namespace

Status osrnet_checkName(std::string_view name) {
  return name.find('\\') == std::string_view::npos ? kOk : kErrInvalidArgument;
}

void osrnet_rememberFiles(TOKEN_CONTEXT& token, std::string_view dir, const FILE_DIR& files) {
  rememberList(token, filesKey(dir), kFileDirSize, [&](ByteWriter& out) { encodeFileDir(files, out); });
}

void osrnet_forgetFiles(TOKEN_CONTEXT& token, std::string_view dir) { cacheClear(token.publicCache, filesKey(dir)); }

Status osrnet_readDirDir(TOKEN_CONTEXT& token, DIR_DIR& dirs) {
  return TraceScope(kNetServiceModule).run([&] {
    if (Buffer cached; cacheGet(token.publicCache, kCacheDirectories, cached)) {
      // The marker has to be recognised before parsing, since a refusal is an error here, while
      // osrnet_getFiles takes it for an empty list.
      if (equalBytes(cached, kRefusedRecord)) return kErrNotFound;
      if (parseDirDir(cached, dirs) == kOk) return kOk;
    }
    NetResult names;
    TRY(askNames(token, kAllDirectories, kCacheDirectories, DIR_DIR::kCapacity, names));
    // A missing array is not the same as a card without directories, so it is neither returned nor
    // cached as an empty list.
    if (names.missing) return kErrNoAnswerData;
    dirs.clear();
    for (const Buffer& name : names.strings) {
      if (isUsableName(name)) TRY(dirs.append({nameOf(name)}));
    }
    rememberDirectories(token, dirs);
    return kOk;
  });
}

Status osrnet_getFiles(TOKEN_CONTEXT& token, std::string_view dir, FILE_DIR& files) {
  const TraceScope trace(kNetServiceModule);
  trace.str("dirName", dir);
  return trace.run([&] {
    TRY(osrnet_checkName(dir));
    const CacheKey key = filesKey(dir);
    // The marker of a refusal reads as a list of no files.
    if (Buffer cached; cacheGet(token.publicCache, key, cached) && parseFileDir(cached, files) == kOk) return kOk;

    const FileName dirName(dir);
    NetResult names;
    const Status rv = askNames(token, dirName.view(), key, FILE_DIR::kCapacity, names);
    TRY(allowStatus(kErrNotFound, rv));
    files.clear();
    for (const Buffer& name : names.strings) {
      if (isUsableName(name)) TRY(files.append({kNetFileId, 0, nameOf(name), dirName}));
    }
    // After a refusal askNames has already seen to the cache entry, so the empty list is stored
    // only for a real answer.
    if (rv == kOk) osrnet_rememberFiles(token, dir, files);
    return kOk;
  });
}

Status osrnet_createDirectory(TOKEN_CONTEXT& token, std::string_view dir, const NetAcl& acl) {
  const TraceScope trace(kNetServiceModule);
  trace.str("path", dir);
  return trace.run([&] {
    TRY(osrnet_checkName(dir));
    const FileName name(dir);
    DIR_DIR dirs;
    TRY(osrnet_readDirDir(token, dirs));
    // Appending before the card is called lets a full list fail while the card is still unchanged.
    TRY(dirs.append({name}));

    cacheClear(token.publicCache, kCacheDirectories);
    // A listing asked for before the directory existed may have left a refusal under this key.
    osrnet_forgetFiles(token, dir);
    TRY(osrnet_invoke(token, mscm::kCreateDirectory, {name.view(), bytesOf(acl)}));
    // A new directory has no files, so its empty listing is known without a call.
    osrnet_rememberFiles(token, dir, {});
    rememberDirectories(token, dirs);
    return kOk;
  });
}

Status osrnet_deleteDirectory(TOKEN_CONTEXT& token, std::string_view dir) {
  const TraceScope trace(kNetServiceModule);
  trace.str("dir", dir);
  return trace.run([&] {
    DIR_DIR dirs;
    TRY(osrnet_readDirDir(token, dirs));
    const DIR_REC* const record = osr_findDF(dirs, dir);
    if (!record) return kScardDirNotFound;
    FILE_DIR files;
    TRY(osrnet_getFiles(token, dir, files));
    // A refused listing also arrives as empty, and then the card's answer to the deletion decides.
    if (!files.empty()) return kErrDirNotEmpty;

    cacheClear(token.publicCache, kCacheDirectories);
    osrnet_forgetFiles(token, dir);
    TRY(osrnet_invoke(token, mscm::kDeleteDirectory, {record->dirName.view()}));
    // `record` points into `dirs` and supplies the name for the call above, so it is erased only
    // afterwards.
    dirs.erase(record);
    rememberDirectories(token, dirs);
    return kOk;
  });
}

}  // namespace vornik
