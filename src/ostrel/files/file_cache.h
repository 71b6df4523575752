// The cached information and contents of an MD card's files. Whoever changes a file forgets it before the first
// command and remembers it after the last, so that a card pulled in between leaves no entry that disagrees with it.
#pragma once

#include <optional>

#include "ostrel/files/card_paths.h"
#include "ostrel/files/file_info.h"
#include "pkcs11/token/token.h"

namespace vornik {

// The keys, formatted with the text of a path. The second also takes the name of a root file of a .NET card.
inline constexpr char kCacheFileInfo[] = "fs_%s_info";
inline constexpr char kCacheFileData[] = "fs_%s_data";

// A record that isMissing() says that the card has no such file.
std::optional<FILE_INFO> cachedFileInfo(TOKEN_CONTEXT& token, const SCARD_PATH& path);
bool cachedFileData(TOKEN_CONTEXT& token, const SCARD_PATH& path, Buffer& data);

void rememberFileInfo(TOKEN_CONTEXT& token, const SCARD_PATH& path, const FILE_INFO& info);
// The contents go to the public cache only when `info` lets everyone read them, and to neither when it lets nobody.
void rememberFile(TOKEN_CONTEXT& token, const SCARD_PATH& path, const FILE_INFO& info, ByteView data);
void rememberMissingFile(TOKEN_CONTEXT& token, const SCARD_PATH& path);
void forgetFile(TOKEN_CONTEXT& token, const SCARD_PATH& path);

}  // namespace vornik
