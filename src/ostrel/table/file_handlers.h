// The file and directory slots of the engine's minidriver table. A directory that the card does not list gives
// kScardDirNotFound.
#pragma once

#include <string_view>

#include "pkcs11/token/token.h"

namespace vornik {

Status osr_md_getFileInfo(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, CardFileInfo& info);
// Fills all of `out`; with zeros, where the file is shorter than the card's list of files says.
Status osr_md_readFile(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, MutableBytes out);
// kScardInvalidValue for a "cmapfile" of more records than the card has containers.
Status osr_md_writeFile(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, ByteView data);
Status osr_md_createFile(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, const CardFileInfo& info,
                         ByteView initialData);
Status osr_md_deleteFile(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file);

Status osr_md_enumFiles(TOKEN_CONTEXT& token, std::string_view dir, Buffer& names);
Status osr_md_enumDirs(TOKEN_CONTEXT& token, Buffer& names);
// kErrAlreadyExists when a directory or a file of the root has that name.
Status osr_md_createDir(TOKEN_CONTEXT& token, std::string_view dir, bool adminOnly);
Status osr_md_deleteDir(TOKEN_CONTEXT& token, std::string_view dir);

}  // namespace vornik
