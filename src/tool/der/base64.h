// Base64 encoding.
#pragma once

#include "tool/base/byte_writer.h"

namespace vornik {

constexpr size_t base64Size(size_t byteCount) { return (byteCount + 2) / 3 * 4; }

// Writes base64Size(bytes.size()) characters: padded, on one line, without a terminator.
void base64Encode(ByteWriter& out, ByteView bytes);

}  // namespace vornik
