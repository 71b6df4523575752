// The file commands of an MD card, one function each. None of them looks at a cache or changes one.
#pragma once

#include "ostrel/files/card_paths.h"
#include "ostrel/files/file_info.h"
#include "pkcs11/token/token.h"
#include "tool/trace/trace.h"

namespace vornik {

inline constexpr TraceModule kFilesModule{"osr_fs"};

// A tolerant read does not open the secure-messaging channel for its own sake.
enum class ReadMode { kNormal, kTolerant };

// kErrNotFound for a missing file. With `info`, CKR_FUNCTION_FAILED when the card describes another file.
Status osr_SELECT_FILE_BY_ID(TOKEN_CONTEXT& token, uint16_t id, FILE_INFO* info = nullptr);
// kErrInvalidArgument unless the path is one id.
Status osr_SELECT_FILE_BY_PATH(TOKEN_CONTEXT& token, const SCARD_PATH& path, FILE_INFO* info = nullptr);
Status osr_selectMF(TOKEN_CONTEXT& token);
// Selects `id` again after commands that may have selected other files: for work that can come between a SELECT and
// its READ or UPDATE. Nothing for 0, which is no file, or for the file that is still selected.
Status osr_reselectFile(TOKEN_CONTEXT& token, uint16_t id);

// These three work on the selected file. A card that answers short gives kErrEndOfData.
Status osr_READ_BIN(TOKEN_CONTEXT& token, ReadMode mode, MutableBytes out);
Status osr_WRITE_BIN(TOKEN_CONTEXT& token, size_t offset, ByteView data);
Status osr_DELETE_BIN(TOKEN_CONTEXT& token);

// With the id, the size and both attributes of `file`.
Status osr_CREATE_EF_BIN(TOKEN_CONTEXT& token, const FILE_INFO& file);

}  // namespace vornik
