// Reads, writes and changes a card's lists of files and directories.
#pragma once

#include "ostrel/files/directory_format.h"
#include "pkcs11/token/token.h"

namespace vornik {

Status osr_readDirDir(TOKEN_CONTEXT& token, DIR_DIR& dirs);
// An MD card lists the files of all its directories, whatever `dir` is.
Status osr_readFileDir(TOKEN_CONTEXT& token, std::string_view dir, FILE_DIR& files);

// kScardDirNotFound unless `dir` is the root or is listed.
Status osr_requireDirectory(TOKEN_CONTEXT& token, std::string_view dir);
// Reads the list and looks the file up. kErrNotFound when it is not listed.
Status osr_findEF(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, FILE_REC& record);
Status osr_FILE_NAME_TO_ID(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, uint16_t& id);

// An existing directory is left as it is. CKR_TOKEN_WRITE_PROTECTED on a read-only card, here and below.
Status osr_CREATE_DF(TOKEN_CONTEXT& token, std::string_view dir, DirType type);
// kScardDirNotFound, kErrDirNotEmpty, or kScardSecurityViolation when it takes the administrator.
Status osr_DELETE_DF(TOKEN_CONTEXT& token, std::string_view dir);

// The rest is for MD cards alone.

Status osrmd_readDirDir(TOKEN_CONTEXT& token, DIR_DIR& dirs);
Status osrmd_readFileDir(TOKEN_CONTEXT& token, FILE_DIR& files);

// kErrCardFull, and nothing written, when the card's file is too small for the list. A card pulled on the way keeps
// every record that both lists have.
Status osr_writeDirDir(TOKEN_CONTEXT& token, const DIR_DIR& dirs);
Status osr_writeFileDir(TOKEN_CONTEXT& token, const FILE_DIR& files);

// kErrNotFound when no record has that id.
Status osr_updateFileRec(TOKEN_CONTEXT& token, uint16_t id, uint16_t size);

}  // namespace vornik
