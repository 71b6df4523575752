// One command unit over the wire, and one answer back.
#pragma once

#include "tool/base/byte_writer.h"
#include "tool/pcsc/apdu.h"
#include "tool/pcsc/slot.h"

namespace vornik {

inline constexpr size_t kApduDefaultCapacity = 2000;

// The command in ISO 7816-4's short form, or the extended one where it needs that. T=0 has no room for both data and
// Le.
void apduEncode(const APDU& apdu, uint32_t protocol, ByteWriter& out);

// Sends the command and takes an answer of at most `capacity` bytes. A status word other than 9000 is no failure here.
// kErrFailed for a command whose data did not fit; kScardInternalError for an answer without a status word.
Status apduSend(SLOT_CONTEXT& context, APDU& apdu, size_t capacity);
inline Status apduSendDefault(SLOT_CONTEXT& context, APDU& apdu) {
  return apduSend(context, apdu, kApduDefaultCapacity);
}

}  // namespace vornik
