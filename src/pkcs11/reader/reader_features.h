// Finds out what holds the card: a regular reader, a PIN pad, or the signing reader.
#pragma once

#include "pkcs11/reader/reader_config.h"
#include "tool/base/buffer.h"
#include "tool/trace/trace.h"

namespace vornik {

struct APDU;
struct TOKEN_CONTEXT;

inline constexpr TraceModule kReaderModule{"READER"};

// The class of the signing reader's own pseudo-commands.
inline constexpr uint8_t kClaSwys = 0xD0;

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

// Starts the pseudo-command that uses a feature of PC/SC part 10.
APDU readerFeatureCommand(uint8_t feature);
// Sends a pseudo-command, which the reader answers itself, and maps its status word.
Status readerExchangePPDU(TOKEN_CONTEXT& token, APDU& apdu);

// A control call to the reader. CKR_FUNCTION_FAILED when the slot type has none.
bool readerHasControl(const TOKEN_CONTEXT& token);
Status readerControl(TOKEN_CONTEXT& token, uint32_t code, ByteView in, MutableBytes out, size_t& length);
template <size_t N>
Status readerControl(TOKEN_CONTEXT& token, uint32_t code, ByteView in, InlineBytes<N>& answer) {
  size_t length = 0;
  TRY(readerControl(token, code, in, answer.storage(), length));
  return answer.resize(length);
}

}  // namespace vornik
