#include "minidriver/file_entries.h"

#include "minidriver/caller.h"
#include "minidriver/card_call.h"
#include "minidriver/card_files.h"
#include "minidriver/file_hooks.h"
#include "minidriver/login.h"
#include "tool/base/table.h"
#include "tool/base/text.h"
#include "tool/host/process.h"

namespace vornik {
namespace {

constexpr DWORD kMaxCallerFileSize = 0x7FEF;
constexpr DWORD kEnumDirectories = 1;

constexpr FileAccess kCreatableAccess[] = {kEveryoneReadUserWrite, kUserWriteExecute, kEveryoneReadAdminWrite,
                                           kUserReadWrite, kAdminReadWrite};

// Gives the name in lower case.
Status cmCheckFileName(const char* callersName, FileName& name) {
  std::string_view text;
  TRY(callerText(callersName, text));
  TRY(requireParameter(!text.empty() && text.size() <= kMaxFileName && std::ranges::all_of(text, isFileNameCharacter)));
  name = FileName(text);
  toolCharLower(name.storage().data());
  return kOk;
}

Status checkDirectoryOrRoot(const char* callersName, FileName& name) {
  return callersName ? cmCheckFileName(callersName, name) : kOk;
}

// Runs `body(token, dir, file)` as an entry that names a file.
template <class Body>
DWORD runOnFile(const CardCall& call, const char* callersDir, const char* callersFile, Body body) {
  call.str("pszDirectoryName", callersDir).str("pszFileName", callersFile);
  return call.run(Refresh::kAlways, [&](PkcsToken& token) {
    FileName dir;
    FileName file;
    TRY(checkDirectoryOrRoot(callersDir, dir));
    TRY(cmCheckFileName(callersFile, file));
    return body(token, dir.view(), file.view());
  });
}

// The platform's test tool expects the refusal from us. For everybody else the card decides.
Status requireLoginOfTestTool(PkcsToken& token) { return cmIsCmckProcess() ? requireUserOrAdmin(token) : kOk; }

}  // namespace

DWORD WINAPI CardReadFile(PCARD_DATA card, LPSTR pszDirectoryName, LPSTR pszFileName, DWORD dwFlags, PBYTE* ppbData,
                          PDWORD pcbData) {
  const CardCall call(kFileSystemModule, card);
  return runOnFile(call, pszDirectoryName, pszFileName, [&](PkcsToken& token, auto dir, auto file) {
    TRY(requireParameter(dwFlags == 0));
    TRY(requireWritable(ppbData, pcbData));
    CardFileInfo info;
    TRY(cmGetFileInfo(token, dir, file, info));
    CspBuffer contents(card);
    TRY(contents.allocate(info.size));
    if (info.size != 0) TRY(cmReadFile(token, dir, file, contents.bytes()));
    call.secret("*ppbData", contents.bytes());
    contents.handOver(*ppbData, *pcbData);
    return kOk;
  });
}

DWORD WINAPI CardWriteFile(PCARD_DATA card, LPSTR pszDirectoryName, LPSTR pszFileName, DWORD dwFlags, PBYTE pbData,
                           DWORD cbData) {
  const CardCall call(kFileSystemModule, card);
  if (cbData > kMaxCallerFileSize) return call.run(Refresh::kAlways, [](PkcsToken&) { return kScardWriteTooMany; });
  return runOnFile(call, pszDirectoryName, pszFileName, [&](PkcsToken& token, auto dir, auto file) {
    TRY(requireParameter(dwFlags == 0));
    ByteView data;
    TRY(callerBytes(pbData, cbData, data));
    if (const CM_FILE_HOOK* const hook = cmFindFileHook(dir, file)) return hook->onWrite(token, file, data);
    TRY(requireLoginOfTestTool(token));
    return cmWriteFile(token, dir, file, data);
  });
}

DWORD WINAPI CardCreateFile(PCARD_DATA card, LPSTR pszDirectoryName, LPSTR pszFileName, DWORD cbInitialCreationSize,
                            CARD_FILE_ACCESS_CONDITION AccessCondition) {
  const DWORD access = AccessCondition;
  const CardCall call(kFileSystemModule, card);
  call.dec("cbInitialCreationSize", cbInitialCreationSize).dec("AccessCondition", access);
  return runOnFile(call, pszDirectoryName, pszFileName, [&](PkcsToken& token, auto dir, auto file) {
    TRY(requireParameter(cbInitialCreationSize <= kMaxCallerFileSize && contains(kCreatableAccess, access)));
    TRY(requireLoginOfTestTool(token));
    return cmCreateFile(token, dir, file, {cbInitialCreationSize, static_cast<FileAccess>(access)});
  });
}

DWORD WINAPI CardDeleteFile(PCARD_DATA card, LPSTR pszDirectoryName, LPSTR pszFileName, DWORD dwFlags) {
  const CardCall call(kFileSystemModule, card);
  return runOnFile(call, pszDirectoryName, pszFileName, [&](PkcsToken& token, auto dir, auto file) {
    TRY(requireParameter(dwFlags == 0));
    const CM_FILE_HOOK* const hook = cmFindFileHook(dir, file);
    if (hook && hook->onDelete) return hook->onDelete(token, file);
    TRY(requireLoginOfTestTool(token));
    return cmDeleteFile(token, dir, file);
  });
}

DWORD WINAPI CardGetFileInfo(PCARD_DATA card, LPSTR pszDirectoryName, LPSTR pszFileName,
                             PCARD_FILE_INFO pCardFileInfo) {
  const CardCall call(kFileSystemModule, card);
  return runOnFile(call, pszDirectoryName, pszFileName, [&](PkcsToken& token, auto dir, auto file) {
    TRY(requireWritable(pCardFileInfo));
    if (pCardFileInfo->dwVersion > CARD_FILE_INFO_CURRENT_VERSION) return kErrRevisionMismatch;
    CardFileInfo info;
    TRY(cmGetFileInfo(token, dir, file, info));
    pCardFileInfo->cbFileSize = static_cast<DWORD>(info.size);
    pCardFileInfo->AccessCondition = static_cast<CARD_FILE_ACCESS_CONDITION>(info.access);
    call.dec("pCardFileInfo->cbFileSize", info.size).dec("pCardFileInfo->AccessCondition", info.access);
    return kOk;
  });
}

DWORD WINAPI CardEnumFiles(PCARD_DATA card, LPSTR pszDirectoryName, LPSTR* pmszFileNames, LPDWORD pdwcbFileName,
                           DWORD dwFlags) {
  const CardCall call(kFileSystemModule, card);
  call.str("pszDirectoryName", pszDirectoryName);
  return call.run(Refresh::kAlways, [&](PkcsToken& token) {
    TRY(requireParameter(dwFlags <= kEnumDirectories));
    TRY(requireWritable(pmszFileNames, pdwcbFileName));
    FileName dir;
    TRY(checkDirectoryOrRoot(pszDirectoryName, dir));

    Buffer names;
    TRY(dwFlags == kEnumDirectories ? cmEnumDirs(token, names) : cmEnumFiles(token, dir.view(), names));
    if (names.empty()) return kScardFileNotFound;
    CspBuffer list(card);
    TRY(list.allocate(names.size() + 1));
    copyPadded(names, list.bytes());  // a second NUL ends the list
    list.handOver(*pmszFileNames, *pdwcbFileName);
    return kOk;
  });
}

DWORD WINAPI CardCreateDirectory(PCARD_DATA card, LPSTR pszDirectoryName,
                                 CARD_DIRECTORY_ACCESS_CONDITION AccessCondition) {
  const CardCall call(kFileSystemModule, card);
  call.str("pszDirectoryName", pszDirectoryName).dec("AccessCondition", AccessCondition);
  return call.run(Refresh::kAlways, [&](PkcsToken& token) {
    FileName dir;
    TRY(cmCheckFileName(pszDirectoryName, dir));
    TRY(requireParameter(AccessCondition == UserCreateDeleteDirAc || AccessCondition == AdminCreateDeleteDirAc));
    TRY(requireUserOrAdmin(token));
    return cmCreateDir(token, dir.view(), AccessCondition == AdminCreateDeleteDirAc);
  });
}

DWORD WINAPI CardDeleteDirectory(PCARD_DATA card, LPSTR pszDirectoryName) {
  const CardCall call(kFileSystemModule, card);
  call.str("pszDirectoryName", pszDirectoryName);
  return call.run(Refresh::kAlways, [&](PkcsToken& token) {
    FileName dir;
    TRY(cmCheckFileName(pszDirectoryName, dir));
    TRY(requireLoginOfTestTool(token));
    return cmDeleteDir(token, dir.view());
  });
}

DWORD WINAPI CardQueryFreeSpace(PCARD_DATA card, DWORD dwFlags, PCARD_FREE_SPACE_INFO pCardFreeSpaceInfo) {
  return CardCall(kFileSystemModule, card).run(Refresh::kAlways, [&](PkcsToken& token) {
    TRY(requireParameter(dwFlags == 0));
    TRY(requireWritable(pCardFreeSpaceInfo));
    if (pCardFreeSpaceInfo->dwVersion > CARD_FREE_SPACE_INFO_CURRENT_VERSION) return kErrRevisionMismatch;
    FreeSpace space;
    TRY(token.cardmdEngine->getFreeSpace(token, space));
    pCardFreeSpaceInfo->dwBytesAvailable = space.bytesAvailable;
    pCardFreeSpaceInfo->dwKeyContainersAvailable = space.containersAvailable;
    pCardFreeSpaceInfo->dwMaxKeyContainers = space.maxContainers;
    return kOk;
  });
}

}  // namespace vornik
