// Keeps what a reader has said in the token cache that "ReaderInfoCache" chooses, for as long as the card stays in it.
// A miss is kErrNotFound.
#pragma once

#include "pkcs11/reader/reader_config.h"
#include "tool/base/buffer.h"

namespace vornik {

struct TOKEN_CONTEXT;

// Whether the entries were made for the reader that the card is in now.
Status ppadCheckCachedReader(TOKEN_CONTEXT& token);
void ppadClearReaderCache(TOKEN_CONTEXT& token);

// The slot's readerType is stored, and restored, with the rest. A miss clears the entries.
Status ppadGetCachedReaderInfo(TOKEN_CONTEXT& token, READER_CONFIG& config, Buffer& swysRecord);
void ppadSetCachedReaderInfo(TOKEN_CONTEXT& token, const READER_CONFIG& config, ByteView swysRecord);

// The configuration alone, whatever the type of the reader.
std::optional<READER_CONFIG> ppadGetCachedConfig(TOKEN_CONTEXT& token);

// The certificates of the signing reader that `readerId` identifies. Those of another one are cleared.
Status ppadGetCachedCertMap(TOKEN_CONTEXT& token, ByteView readerId, Buffer& map);
Status ppadSetCachedCertMap(TOKEN_CONTEXT& token, ByteView readerId, ByteView map);
Status ppadGetCachedCert(TOKEN_CONTEXT& token, ByteView readerId, uint8_t number, Buffer& certificate);
Status ppadSetCachedCert(TOKEN_CONTEXT& token, ByteView readerId, uint8_t number, ByteView certificate);
void ppadClearCertCache(TOKEN_CONTEXT& token);

}  // namespace vornik
