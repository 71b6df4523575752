#include "ostrel/table/file_handlers.h"

#include "ostrel/engine/card_id.h"
#include "ostrel/engine/configuration.h"
#include "ostrel/files/directories.h"
#include "ostrel/files/named_files.h"
#include "ostrel/net/net_files.h"
#include "ostrel/objects/container_records.h"
#include "ostrel/objects/msroots.h"
#include "ostrel/reader/pin_pad.h"
#include "ostrel/roles/login_handlers.h"
#include "ostrel/table/table_trace.h"
#include "tool/host/process.h"

namespace vornik {
namespace {

constexpr uint8_t kCardIdPadding = 0xFF;

// The files that are more than their bytes on the card.
enum class Special { kNone, kMsRoots, kContainerMap, kMarker, kCardId };

Special classify(std::string_view dir, std::string_view file) {
  if (dir == kMscpDir && file == kMsRootsName) return Special::kMsRoots;
  if (dir == kMscpDir && file == kCmapFileName) return Special::kContainerMap;
  if (dir == kRootDir && file == kCardCfName) return Special::kMarker;
  if (dir == kRootDir && file == kCardIdName) return Special::kCardId;
  return Special::kNone;
}

TraceScope fileScope(std::string_view dir, std::string_view file, const char* function = __builtin_FUNCTION()) {
  const TraceScope trace(kTableModule, function);
  trace.str("dir", dir).str("file", file);
  return trace;
}

FileAccess osr_md_getMdAccessCondition(uint8_t stored) {
  return stored >= kEveryoneReadUserWrite && stored <= kAdminReadWrite ? FileAccess{stored} : kUnknownAccess;
}

Status getMsRootsInfo(TOKEN_CONTEXT& token, CardFileInfo& info) {
  Buffer bundle;
  TRY(readMSROOTSFile(token, bundle));
  info = {bundle.size(), kEveryoneReadUserWrite};
  return kOk;
}

Status getNetFileInfo(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, CardFileInfo& info) {
  FILE_INFO found;
  TRY(osr_GET_INFO_BY_NAME(token, dir, file, found));
  info = {found.size, osr_md_getNetAccessCondition(found.acl)};
  return kOk;
}

Status getMdFileInfo(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, CardFileInfo& info) {
  TRY(osr_requireDirectory(token, dir));
  FILE_REC record;
  const Status rv = osr_findEF(token, dir, file, record);
  TRY(rv == kErrNotFound ? kScardFileNotFound : rv);
  info = {record.size, osr_md_getMdAccessCondition(record.access)};
  return kOk;
}

Status readMarker(TOKEN_CONTEXT& token, Buffer& contents) {
  CardMarker marker{};
  TRY(token.engine->getMarker(token, marker));
  return contents.assign(marker);
}

Status readContents(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, Buffer& contents) {
  const Special special = classify(dir, file);
  if (special == Special::kMsRoots) return readMSROOTSFile(token, contents);
  if (special == Special::kMarker) return readMarker(token, contents);
  if (special == Special::kCardId && !token.osr.isNet) return osr_readCardIdFile(token, contents);
  TRY(osr_requireDirectory(token, dir));
  return osr_READ_BY_NAME(token, dir, file, contents);
}

// These cards and readers log a role in when it is first needed.
Status ensureWriterLogin(TOKEN_CONTEXT& token) {
  if (!token.osr.isStaticProfile && !osr_ppadHasVerify(token)) return kOk;
  const Status user = osr_ensureUserLogin(token);
  return user == kOk || osr_ensureSoLogin(token) == kOk ? kOk : user;
}

Status writeOrdinaryFile(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, ByteView data) {
  TRY(osr_requireDirectory(token, dir));
  TRY(ensureWriterLogin(token));
  return osr_WRITE_BY_NAME(token, dir, file, data);
}

Status writeContainerMap(TOKEN_CONTEXT& token, ByteView data) {
  CARD_PROPS props;
  TRY(osr_readCardProps(token, props));
  if (const size_t limit = props.max_containers * kContainerMapRecordSize; data.size() > limit) {
    kTrace.dec("expectedSize", limit).message("Input size is bigger then expected");
    return kScardInvalidValue;
  }
  if (!data.empty() || token.osr.isNet || cmIsCmckProcess()) {
    return writeOrdinaryFile(token, kMscpDir, kCmapFileName, data);
  }

  // An emptied map keeps its room on the card.
  CardFileInfo info;
  TRY(getMdFileInfo(token, kMscpDir, kCmapFileName, info));
  Buffer zeros;
  TRY(zeros.allocate(info.size));
  return writeOrdinaryFile(token, kMscpDir, kCmapFileName, zeros);
}

Status writeCardId(TOKEN_CONTEXT& token, ByteView data) {
  TRY(osr_ensureSoLogin(token));
  if (!osr_hasNewCardId(token.osr)) {
    return osr_WRITE_BY_NAME(token, kRootDir, kCardIdName, data);
  }
  CardId id;
  copyPadded(data, id, kCardIdPadding);
  return osr_writeNewCardIdFile(token, id);
}

// Some cards pad their names with blanks. A name that no caller could give back, such as one with a separator that
// would lead into another directory, is left out.
void writeName(const FileName& name, ByteWriter& out) {
  const std::string_view text = name.view().substr(0, name.view().find(' '));
  if (text.empty()) return;
  if (!std::ranges::all_of(text, isFileNameCharacter)) {
    kTrace.str("name", text).message("Name left out");
    return;
  }
  out.bytes(asBytes(text)).u8('\0');
}

}  // namespace

Status osr_md_getFileInfo(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, CardFileInfo& info) {
  return fileScope(dir, file).run([&] {
    if (classify(dir, file) == Special::kMsRoots) return getMsRootsInfo(token, info);
    return token.osr.isNet ? getNetFileInfo(token, dir, file, info) : getMdFileInfo(token, dir, file, info);
  });
}

Status osr_md_readFile(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, MutableBytes out) {
  return fileScope(dir, file).run([&] {
    Buffer contents;
    TRY(readContents(token, dir, file, contents));
    copyPadded(contents, out);
    return kOk;
  });
}

Status osr_md_writeFile(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, ByteView data) {
  return fileScope(dir, file).run([&] {
    switch (classify(dir, file)) {
      case Special::kContainerMap: return writeContainerMap(token, data);
      case Special::kMsRoots: return osr_writeMSROOTSFile(token, data);
      case Special::kCardId: return writeCardId(token, data);
      default: return writeOrdinaryFile(token, dir, file, data);
    }
  });
}

Status osr_md_createFile(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, const CardFileInfo& info,
                         ByteView initialData) {
  const TraceScope trace = fileScope(dir, file);
  trace.dec("access", info.access).secret("data", initialData);
  return trace.run([&] {
    if (info.access < kEveryoneReadUserWrite || info.access > kAdminReadWrite) return kScardSecurityViolation;
    TRY(osr_requireDirectory(token, dir));
    if (classify(dir, file) == Special::kMsRoots) forgetMsRoots(token);
    TRY(osr_CREATE_EF(token, dir, file, info.size, info.access));
    return initialData.empty() ? kOk : osr_WRITE_BY_NAME(token, dir, file, initialData);
  });
}

Status osr_md_deleteFile(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file) {
  return fileScope(dir, file).run([&] {
    TRY(osr_requireDirectory(token, dir));
    if (classify(dir, file) == Special::kMsRoots) forgetMsRoots(token);
    return osr_DELETE(token, dir, file);
  });
}

Status osr_md_enumFiles(TOKEN_CONTEXT& token, std::string_view dir, Buffer& names) {
  const TraceScope trace(kTableModule);
  trace.str("dir", dir).handle("size", &names);
  return trace.run([&] {
    TRY(osr_requireDirectory(token, dir));
    FILE_DIR files;
    TRY(osr_readFileDir(token, dir, files));
    TRY(names.build([&](ByteWriter& out) {
      for (const FILE_REC& record : files) {
        if (record.fileID != 0 && record.dirName.view() == dir) writeName(record.fileName, out);
      }
    }));
    trace.dec("size ? *size : -1", names.size());
    return kOk;
  });
}

Status osr_md_enumDirs(TOKEN_CONTEXT& token, Buffer& names) {
  return TraceScope(kTableModule).run([&] {
    DIR_DIR dirs;
    TRY(osr_readDirDir(token, dirs));
    return names.build([&](ByteWriter& out) {
      for (const DIR_REC& record : dirs) writeName(record.dirName, out);
    });
  });
}

Status osr_md_createDir(TOKEN_CONTEXT& token, std::string_view dir, bool adminOnly) {
  const TraceScope trace(kTableModule);
  trace.str("dir", dir).dec("adminOnly", adminOnly);
  return trace.run([&] {
    FILE_DIR files;
    TRY(osr_readFileDir(token, kRootDir, files));
    DIR_DIR dirs;
    TRY(osr_readDirDir(token, dirs));
    if (osr_findEF(files, kRootDir, dir) || osr_findDF(dirs, dir)) return kErrAlreadyExists;
    return osr_CREATE_DF(token, dir, adminOnly ? kDirTypeAdmin : kDirTypeUser);
  });
}

Status osr_md_deleteDir(TOKEN_CONTEXT& token, std::string_view dir) {
  const TraceScope trace(kTableModule);
  trace.str("dir", dir);
  return trace.run([&] { return osr_DELETE_DF(token, dir); });
}

}  // namespace vornik
