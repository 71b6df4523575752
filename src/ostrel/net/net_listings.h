// The calls to a .NET card's service that list, create and delete directories.
#pragma once

#include "ostrel/files/directory_format.h"
#include "ostrel/files/file_info.h"
#include "pkcs11/token/token.h"

namespace vornik {

// When the card refuses: kErrNotFound from the first, and an empty list from the second.
Status osrnet_readDirDir(TOKEN_CONTEXT& token, DIR_DIR& dirs);
Status osrnet_getFiles(TOKEN_CONTEXT& token, std::string_view dir, FILE_DIR& files);

Status osrnet_createDirectory(TOKEN_CONTEXT& token, std::string_view dir, const NetAcl& acl);
// kScardDirNotFound, kErrDirNotEmpty.
Status osrnet_deleteDirectory(TOKEN_CONTEXT& token, std::string_view dir);

// kErrInvalidArgument for a name that would lead into another directory.
Status osrnet_checkName(std::string_view name);

// For the calls that change what a directory lists.
void osrnet_rememberFiles(TOKEN_CONTEXT& token, std::string_view dir, const FILE_DIR& files);
void osrnet_forgetFiles(TOKEN_CONTEXT& token, std::string_view dir);

}  // namespace vornik
