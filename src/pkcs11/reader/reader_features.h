// Finds out what holds the card: a regular reader, a PIN pad, or the signing reader.
#pragma once

#include "pkcs11/reader/reader_config.h"
#include "tool/base/buffer.h"

namespace vornik {

struct APDU;
struct TOKEN_CONTEXT;

// Asks the reader, or the cache, and sets the slot's readerType. `swysRecord` is the configuration record of a signing
// reader, and empty for any other. A reader that fails counts as a regular one from then on.
Status getReaderConfig(TOKEN_CONTEXT& token, READER_CONFIG& config, Buffer& swysRecord);
Status getReaderConfigOnly(TOKEN_CONTEXT& token, READER_CONFIG& config);

// The result is not `complete` for any other reader than the signing reader.
SWYS_CONFIG swysGetConfig(TOKEN_CONTEXT& token);
// Asks the signing reader for its configuration record.
Status swysReadProperties(TOKEN_CONTEXT& token, Buffer& record);
// Whether the reader's name begins with one of the names in "SwysReaderName".
bool swysIsSigningReader(const TOKEN_CONTEXT& token);

// Whether a failure says nothing about what the reader can do, so that no finding may be cached from it.
constexpr bool isPassingFailure(Status rv) {
  return isCardLost(rv) || isOutOfMemory(rv) || rv == kErrReaderUnavailable;
}

// Sends a pseudo-command, which the reader answers itself, and maps its status word.
Status readerExchangePPDU(TOKEN_CONTEXT& token, APDU& apdu);

}  // namespace vornik
