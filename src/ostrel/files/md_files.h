// Whole files of an MD card, by path and through the token caches. A missing file gives kErrNotFound.
#pragma once

#include "ostrel/files/file_commands.h"

namespace vornik {

Status osr_GET_INFO(TOKEN_CONTEXT& token, const SCARD_PATH& path, FILE_INFO& info);

Status osr_READ_EX(TOKEN_CONTEXT& token, ReadMode mode, const SCARD_PATH& path, Buffer& data,
                   FILE_INFO* info = nullptr);
inline Status osr_READ(TOKEN_CONTEXT& token, const SCARD_PATH& path, Buffer& data, FILE_INFO* info = nullptr) {
  return osr_READ_EX(token, ReadMode::kNormal, path, data, info);
}
// For a record of fixed size: the first `out.size()` bytes. kErrEndOfData when the file is shorter.
Status osr_readRecord(TOKEN_CONTEXT& token, const SCARD_PATH& path, MutableBytes out);

// From the card, whatever the caches hold: as much of the file as fits. `length` is that count.
Status osr_readUncached(TOKEN_CONTEXT& token, ReadMode mode, const SCARD_PATH& path, MutableBytes out, size_t& length);

// Makes `data` the contents of an existing file: resizes it when it must, and else sends only what has changed.
Status osrmd_WRITE(TOKEN_CONTEXT& token, const SCARD_PATH& path, ByteView data);

// The counterpart of osr_readRecord: keeps what the file holds behind the record.
Status osr_writeRecord(TOKEN_CONTEXT& token, const SCARD_PATH& path, ByteView record);

// Deletes the file and creates it again, without contents. When the card refuses the new file, the old one is put back.
Status osr_RESIZE_EF(TOKEN_CONTEXT& token, const SCARD_PATH& path, size_t size);

// kErrWrongState for a file that may never be deleted, here and in a resize.
Status osr_DELETE_EF(TOKEN_CONTEXT& token, uint16_t id);

// The attributes of a new file with that access condition.
Status osr_getCompactSecAttr(TOKEN_CONTEXT& token, FileAccess access, bool contactless, SecAttr& secAttr);
// Such a file, as osr_CREATE_EF_BIN takes it.
Status osr_describeNewFile(TOKEN_CONTEXT& token, uint16_t id, size_t size, FileAccess access, FILE_INFO& file);
// Creates the file under the root and forgets what was cached for its id. The free space is the caller's to charge.
Status osr_createInRoot(TOKEN_CONTEXT& token, const FILE_INFO& file);

inline constexpr size_t kPinLinksFileSize = 346;
// Creates the PIN-links file, full of zeros. kErrAlreadyExists when the card has it.
Status osr_CREATE_EF_BY_ID(TOKEN_CONTEXT& token);

// What a file costs beyond its size.
inline constexpr int kFileOverhead = 14;
// Charges `delta` bytes to the card's free-space counter; a negative one gives them back.
Status osr_updateFreeSpace(TOKEN_CONTEXT& token, int delta);

}  // namespace vornik
