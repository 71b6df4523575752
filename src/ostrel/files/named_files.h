// Files by directory and name, on either kind of card. The root directory has the empty name, and a missing file gives
// kErrNotFound. Which cache holds a file's contents follows from its access condition on the card.
#pragma once

#include "ostrel/files/card_paths.h"
#include "ostrel/files/file_info.h"
#include "pkcs11/token/token.h"

namespace vornik {

// On a .NET card, kScardDirNotFound for a missing directory.
Status osr_GET_INFO_BY_NAME(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, FILE_INFO& info);
Status osr_READ_BY_NAME(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, Buffer& data);

// The file must exist, and takes the size of `data`. An MD card is addressed by `path`, a .NET card by the names.
Status osr_WRITE(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, const SCARD_PATH& path,
                 ByteView data);
Status osr_WRITE_BY_NAME(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, ByteView data);

// kErrAlreadyExists when a file or a directory has the name; CKR_TOKEN_WRITE_PROTECTED on a read-only card. On an MD
// card, kErrFailed for a missing directory, kErrAccessDenied when it takes the administrator, and kErrCardFull when the
// list of files is full. `path` is that of the new file of an MD card.
Status osr_CREATE_EF(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file, size_t initialSize,
                     FileAccess access, SCARD_PATH* path = nullptr);
Status osr_DELETE(TOKEN_CONTEXT& token, std::string_view dir, std::string_view file);

}  // namespace vornik
