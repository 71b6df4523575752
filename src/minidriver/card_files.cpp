#include "minidriver/card_files.h"

#include "minidriver/login.h"

namespace vornik {
namespace {

TraceScope fileScope(std::string_view dir, std::string_view file, const char* function = __builtin_FUNCTION()) {
  const TraceScope trace(kFileSystemModule, function);
  trace.str("dir", dir).str("file", file);
  return trace;
}

bool mayRead(PkcsToken& token, FileAccess access) {
  switch (access) {
    case kAdminReadWrite: return cmAdminAuthenticated(token);
    case kUserReadWrite: return cmUserAuthenticated(token) || cmAdminAuthenticated(token);
    case kUserWriteExecute: return false;
    default: return true;
  }
}

}  // namespace

Status cmGetFileInfo(PkcsToken& token, std::string_view dir, std::string_view file, CardFileInfo& info) {
  const TraceScope trace = fileScope(dir, file);
  return trace.run([&] {
    CardFileInfo found;
    TRY(token.cardmdEngine->getFileInfo(token, dir, file, found));
    if (!mayRead(token, found.access)) return kScardSecurityViolation;
    info = found;
    trace.dec("*size", info.size).dec("*access", info.access);
    return kOk;
  });
}

Status cmReadFile(PkcsToken& token, std::string_view dir, std::string_view file, MutableBytes out) {
  const TraceScope trace = fileScope(dir, file);
  trace.dec("size", out.size());
  return trace.run([&] {
    TRY(token.cardmdEngine->readFile(token, dir, file, out));
    trace.secret("data", out);
    return kOk;
  });
}

Status cmWriteFile(PkcsToken& token, std::string_view dir, std::string_view file, ByteView data) {
  const TraceScope trace = fileScope(dir, file);
  trace.dec("size", data.size()).secret("data", data);
  return trace.run([&] { return token.cardmdEngine->writeFile(token, dir, file, data); });
}

Status cmCreateFile(PkcsToken& token, std::string_view dir, std::string_view file, const CardFileInfo& info) {
  return token.cardmdEngine->createFile(token, dir, file, info, {});
}

Status cmDeleteFile(PkcsToken& token, std::string_view dir, std::string_view file) {
  return token.cardmdEngine->deleteFile(token, dir, file);
}

Status cmEnumFiles(PkcsToken& token, std::string_view dir, Buffer& names) {
  const TraceScope trace(kFileSystemModule);
  trace.str("dir", dir);
  return trace.run([&] { return token.cardmdEngine->enumFiles(token, dir, names); });
}

Status cmEnumDirs(PkcsToken& token, Buffer& names) {
  return TraceScope(kFileSystemModule).run([&] { return token.cardmdEngine->enumDirs(token, names); });
}

Status cmCreateDir(PkcsToken& token, std::string_view dir, bool adminOnly) {
  const TraceScope trace(kFileSystemModule);
  trace.str("name", dir);
  return trace.run([&] { return token.cardmdEngine->createDir(token, dir, adminOnly); });
}

Status cmDeleteDir(PkcsToken& token, std::string_view dir) { return token.cardmdEngine->deleteDir(token, dir); }

}  // namespace vornik
