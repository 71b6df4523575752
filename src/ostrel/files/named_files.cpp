#include "ostrel/files/named_files.h"

#include "ostrel/channel/send.h"
#include "ostrel/engine/configuration.h"
#include "ostrel/files/directories.h"
#include "ostrel/files/md_files.h"
#include "ostrel/net/net_files.h"

namespace vornik {
namespace {

// What some .NET cards tell of a file of no bytes that they do not have.
constexpr NetAcl kAclOfAbsentFile{0x00, 0x00, 0x2C};

TraceScope fileScope(std::string_view dir, std::string_view file, const char* function = __builtin_FUNCTION()) {
  const TraceScope trace(kFilesModule, function);
  trace.str("dirName", dir).str("fileName", file);
  return trace;
}

Status checkNoDirectoryNamed(const DIR_DIR& dirs, std::string_view file) {
  return osr_findDF(dirs, file) ? refuse(kErrAlreadyExists, "Exist directory with file name") : kOk;
}

Status osrmd_GET_INFO_BY_NAME(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, FILE_INFO& info) {
  return fileScope(dir, file).run([&] {
    uint16_t id = 0;
    TRY(osr_FILE_NAME_TO_ID(token, dir, file, id));
    return osr_GET_INFO(token, cardPathInit(id), info);
  });
}

Status osrmd_READ_BY_NAME(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, Buffer& data) {
  return fileScope(dir, file).run([&] {
    uint16_t id = 0;
    TRY(osr_FILE_NAME_TO_ID(token, dir, file, id));
    return osr_READ(token, cardPathInit(id), data);
  });
}

// A record can outlive its file, when the card was pulled between the two. It then serves the new one.
Status checkRecordIsStale(TOKEN_CONTEXT& token, const FILE_DIR& files, const FILE_REC& record) {
  kTrace.dec("fileIndex", &record - files.begin()).message("FileDir entry already exist");
  const Status rv = osr_SELECT_FILE_BY_ID(token, record.fileID);
  if (rv == kErrNotFound) return kOk;
  return rv == kOk ? kErrAlreadyExists : rv;
}

Status chooseId(const FILE_DIR& files, const FILE_REC* stale, FILE_REC& record) {
  record.fileID = osr_cardFileNameToId(record.fileName.view());
  if (record.fileID == 0 && stale) record.fileID = stale->fileID;
  return record.fileID != 0 ? kOk : osr_findFreeEFID(files, record.fileID);
}

// The record goes first: one without a file can be used again, while a file without a record would be lost for good.
Status listAndCreate(TOKEN_CONTEXT& token, const FILE_DIR& files, const FILE_REC* stale, const FILE_REC& record) {
  FILE_INFO info;
  TRY(osr_describeNewFile(token, record.fileID, record.size, static_cast<FileAccess>(record.access), info));
  FILE_DIR updated = files;
  if (stale) {
    updated.begin()[stale - files.begin()] = record;
  } else {
    TRY(updated.append(record));
  }
  TRY(osr_writeFileDir(token, updated));

  if (const Status rv = osr_createInRoot(token, info); rv != kOk) {
    ignoreStatus(osr_writeFileDir(token, files));
    return rv;
  }
  return osr_updateFreeSpace(token, stale && stale->size != 0 ? info.size - stale->size : info.size + kFileOverhead);
}

// Gives `record` its id.
Status osrmd_CREATE_EF(TOKEN_CONTEXT& token, FILE_REC& record) {
  const std::string_view dir = record.dirName.view();
  const std::string_view file = record.fileName.view();
  const TraceScope trace(kFilesModule);
  trace.str("parentDirName", dir).str("fileName", file).dec("initialSize", record.size).dec("AC", record.access);
  return trace.run([&] {
    DIR_DIR dirs;
    FILE_DIR files;
    TRY(osrmd_readDirDir(token, dirs));
    TRY(osrmd_readFileDir(token, files));
    const DIR_REC* const parent = dir.empty() ? nullptr : osr_findDF(dirs, dir);
    if (!dir.empty() && !parent) return refuse(kErrFailed, "Missing parent directory");
    TRY(checkNoDirectoryNamed(dirs, file));

    const FILE_REC* const stale = osr_findEF(files, dir, file);
    if (stale) TRY(checkRecordIsStale(token, files, *stale));
    if (parent && parent->type == kDirTypeAdmin && !token.adminLogin) {
      return refuse(kErrAccessDenied, "access denied no admin login");
    }
    if (!stale && files.size() == FILE_DIR::kCapacity) return kErrCardFull;
    TRY(chooseId(files, stale, record));
    trace.hex("EFID", record.fileID);
    return listAndCreate(token, files, stale, record);
  });
}

Status osrnet_CREATE_EF(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, size_t initialSize,
                        FileAccess access) {
  DIR_DIR dirs;
  TRY(osrnet_readDirDir(token, dirs));
  TRY(checkNoDirectoryNamed(dirs, file));

  FILE_INFO info;
  const Status rv = osrnet_getFileProperties(token, dir, file, info);
  if (rv == kOk && (info.size != 0 || info.acl != kAclOfAbsentFile)) return kErrAlreadyExists;
  TRY(osr_allowRefusal(token, rv));

  const std::optional<NetAcl> acl = osrnet_aclOf(access);
  return acl ? osrnet_createFileEx(token, dir, file, *acl, initialSize) : CKR_GENERAL_ERROR;
}

}  // namespace

Status osr_GET_INFO_BY_NAME(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, FILE_INFO& info) {
  if (!token.osr.isNet) return osrmd_GET_INFO_BY_NAME(token, dir, file, info);
  TRY(osr_requireDirectory(token, dir));
  return osrnet_getFileProperties(token, dir, file, info);
}

Status osr_READ_BY_NAME(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, Buffer& data) {
  return token.osr.isNet ? osrnet_READ(token, dir, file, data) : osrmd_READ_BY_NAME(token, dir, file, data);
}

Status osr_WRITE(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, const SCARD_PATH& path,
                 ByteView data) {
  if (token.osr.isNet) return osrnet_writeFile(token, dir, file, data);
  TRY(osrmd_WRITE(token, path, data));

  // A resize that was cut off has left the old size in the list, and no later write of the same size would mend it.
  return allowStatus(kErrNotFound, osr_updateFileRec(token, fileIdOf(path), static_cast<uint16_t>(data.size())));
}

Status osr_WRITE_BY_NAME(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, ByteView data) {
  return fileScope(dir, file).run([&] {
    uint16_t id = 0;
    TRY(osr_FILE_NAME_TO_ID(token, dir, file, id));
    return osr_WRITE(token, dir, file, cardPathInit(id), data);
  });
}

Status osr_CREATE_EF(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, size_t initialSize,
                     FileAccess access, SCARD_PATH* path) {
  TRY(osr_requireWritable(token));
  if (token.osr.isNet) return osrnet_CREATE_EF(token, dir, file, initialSize, access);

  if (initialSize > kMaxFileSize) return kErrCardFull;
  FILE_REC record{0, static_cast<uint16_t>(initialSize), FileName(file), FileName(dir), access};
  TRY(osrmd_CREATE_EF(token, record));
  if (path) *path = cardPathInit(record.fileID);
  return kOk;
}

Status osr_DELETE(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file) {
  const TraceScope trace(kFilesModule);
  trace.str("parentDirName", dir).str("fileName", file);
  return trace.run([&] {
    TRY(osr_requireWritable(token));
    const Status parent = osr_requireDirectory(token, dir);
    TRY(parent == kScardDirNotFound ? refuse(kErrNotFound, "Missing parent directory") : parent);
    FILE_DIR files;
    TRY(osr_readFileDir(token, dir, files));
    const FILE_REC* const record = osr_findEF(files, dir, file);
    if (!record) return refuse(kErrNotFound, "File doesn't exist");
    if (token.osr.isNet) return osrnet_deleteFile(token, dir, file);

    TRY(allowStatus(kErrNotFound, osr_DELETE_EF(token, record->fileID)));
    files.erase(record);
    return osr_writeFileDir(token, files);
  });
}

}  // namespace vornik
