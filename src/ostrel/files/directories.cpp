#include "ostrel/files/directories.h"

#include "ostrel/engine/configuration.h"
#include "ostrel/files/md_files.h"
#include "ostrel/net/net_files.h"
#include "ostrel/roles/login_handlers.h"
#include "tool/pcsc/exchange.h"

namespace vornik {
namespace {

// Replaces `bytes` at `offset` of the file whose contents are `image`.
Status patch(TOKEN_CONTEXT& token, const SCARD_PATH& path, Buffer& image, size_t offset, ByteView bytes) {
  const MutableBytes target = image.span().subspan(offset, bytes.size());
  if (equalBytes(target, bytes)) return kOk;
  TRY(copyBytes(bytes, target));
  return osrmd_WRITE(token, path, image);
}

// `list` is a count and that many records. The card takes each command whole or not at all, so a list that needs
// several is written in an order that is sound after each: whole records from the first on, then the count, and only
// then the zeros behind them.
Status writeList(TOKEN_CONTEXT& token, const SCARD_PATH& path, ByteView list, size_t recordSize) {
  Buffer image;
  TRY(osr_READ(token, path, image));
  if (list.size() > image.size()) return kErrCardFull;

  Buffer wanted;
  TRY(wanted.assign(list));
  const size_t oldEnd = std::min(1 + image[0] * recordSize, image.size());
  TRY(wanted.resize(std::max(list.size(), oldEnd)));
  if (wanted.size() <= kApduMaxBlock) return patch(token, path, image, 0, wanted);

  const size_t step = kApduMaxBlock / recordSize * recordSize;
  for (size_t offset = 1; offset < list.size(); offset += step) {
    TRY(patch(token, path, image, offset, atMost(list.subspan(offset), step)));
  }
  TRY(patch(token, path, image, 0, list.first(1)));
  return patch(token, path, image, 0, wanted);
}

Status osrmd_CREATE_DF(TOKEN_CONTEXT& token, std::string_view dir, DirType type) {
  const TraceScope trace(kFilesModule);
  trace.str("dirName", dir);
  return trace.run([&] {
    TRY(osr_requireWritable(token));
    DIR_DIR dirs;
    TRY(osrmd_readDirDir(token, dirs));
    if (osr_findDF(dirs, dir)) return kOk;
    TRY(dirs.append({FileName(dir), type}));
    return osr_writeDirDir(token, dirs);
  });
}

Status osrnet_CREATE_DF(TOKEN_CONTEXT& token, std::string_view dir, DirType type) {
  TRY(osr_requireWritable(token));
  if (type != kDirTypeUser && type != kDirTypeAdmin) return CKR_GENERAL_ERROR;
  if (const Status rv = osr_requireDirectory(token, dir); rv != kScardDirNotFound) return rv;

  const FileAccess access = type == kDirTypeAdmin ? kEveryoneReadAdminWrite : kEveryoneReadUserWrite;
  const Status rv = osrnet_createDirectory(token, dir, osrnet_aclOf(access).value_or(NetAcl{}));
  // The card says the same to a name that is taken and to a caller without the right.
  return rv == kErrAccessDenied && osr_requireDirectory(token, dir) == kOk ? kOk : rv;
}

Status requireAdmin(TOKEN_CONTEXT& token) {
  LoginState state = LoginState::kLoggedOut;
  TRY(osr_getLoginStateRole(token, CKU_SO, state));
  return state == LoginState::kLoggedOut ? kScardSecurityViolation : kOk;
}

Status requireEmpty(TOKEN_CONTEXT& token, const FileName& dir) {
  FILE_DIR files;
  TRY(osrmd_readFileDir(token, files));
  const auto isInside = [&](const FILE_REC& file) { return file.dirName.view() == dir.view(); };
  return std::ranges::any_of(files, isInside) ? kErrDirNotEmpty : kOk;
}

Status osrmd_DELETE_DF(TOKEN_CONTEXT& token, std::string_view dir) {
  const TraceScope trace(kFilesModule);
  trace.str("dirName", dir);
  return trace.run([&] {
    TRY(osr_requireWritable(token));
    DIR_DIR dirs;
    TRY(osrmd_readDirDir(token, dirs));
    const DIR_REC* const record = osr_findDF(dirs, dir);
    if (!record) return kScardDirNotFound;
    if (record->type == kDirTypeAdmin) TRY(requireAdmin(token));
    TRY(requireEmpty(token, record->dirName));

    dirs.at(record) = dirs.back();
    dirs.erase(&dirs.back());
    return osr_writeDirDir(token, dirs);
  });
}

}  // namespace

Status osr_readDirDir(TOKEN_CONTEXT& token, DIR_DIR& dirs) {
  return token.osr.isNet ? osrnet_readDirDir(token, dirs) : osrmd_readDirDir(token, dirs);
}

Status osr_readFileDir(TOKEN_CONTEXT& token, std::string_view dir, FILE_DIR& files) {
  return token.osr.isNet ? osrnet_getFiles(token, dir, files) : osrmd_readFileDir(token, files);
}

Status osr_requireDirectory(TOKEN_CONTEXT& token, std::string_view dir) {
  if (dir.empty()) return kOk;
  DIR_DIR dirs;
  TRY(osr_readDirDir(token, dirs));
  return osr_findDF(dirs, dir) ? kOk : kScardDirNotFound;
}

Status osr_findEF(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, FILE_REC& record) {
  FILE_DIR files;
  TRY(osr_readFileDir(token, dir, files));
  const FILE_REC* const found = osr_findEF(files, dir, file);
  if (!found) return kErrNotFound;
  record = *found;
  return kOk;
}

Status osr_FILE_NAME_TO_ID(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, uint16_t& id) {
  FILE_REC record;
  TRY(osr_findEF(token, dir, file, record));
  id = record.fileID;
  return kOk;
}

Status osr_CREATE_DF(TOKEN_CONTEXT& token, std::string_view dir, DirType type) {
  return token.osr.isNet ? osrnet_CREATE_DF(token, dir, type) : osrmd_CREATE_DF(token, dir, type);
}

Status osr_DELETE_DF(TOKEN_CONTEXT& token, std::string_view dir) {
  if (!token.osr.isNet) return osrmd_DELETE_DF(token, dir);
  TRY(osr_requireWritable(token));
  return osrnet_deleteDirectory(token, dir);
}

Status osrmd_readDirDir(TOKEN_CONTEXT& token, DIR_DIR& dirs) {
  Buffer file;
  TRY(osr_READ(token, kPathDirDir, file));
  return parseDirDir(file, dirs);
}

Status osrmd_readFileDir(TOKEN_CONTEXT& token, FILE_DIR& files) {
  Buffer file;
  TRY(osr_READ(token, kPathFileDir, file));
  return parseFileDir(file, files);
}

Status osr_writeDirDir(TOKEN_CONTEXT& token, const DIR_DIR& dirs) {
  Buffer list;
  TRY(list.build([&](ByteWriter& out) { encodeDirDir(dirs, out); }));
  return writeList(token, kPathDirDir, list, kDirRecSize);
}

Status osr_writeFileDir(TOKEN_CONTEXT& token, const FILE_DIR& files) {
  Buffer list;
  TRY(list.build([&](ByteWriter& out) { encodeFileDir(files, out); }));
  return writeList(token, kPathFileDir, list, kFileRecSize);
}

Status osr_updateFileRec(TOKEN_CONTEXT& token, uint16_t id, uint16_t size) {
  const TraceScope trace(kFilesModule);
  trace.hex("id", id);
  return trace.run([&] {
    FILE_DIR files;
    TRY(osrmd_readFileDir(token, files));
    FILE_REC* const record = std::ranges::find(files, id, &FILE_REC::fileID);
    if (record == files.end()) return kErrNotFound;
    record->size = size;
    return osr_writeFileDir(token, files);
  });
}

}  // namespace vornik
