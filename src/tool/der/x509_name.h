// ASN.1 strings and distinguished names as text.
#pragma once

#include "tool/base/buffer.h"
#include "tool/base/format.h"

namespace vornik {

inline constexpr size_t kMaxDerTextLength = 255;
using DerText = FixedString<kMaxDerTextLength + 1>;

// The text of a string element: a TeletexString in UTF-8, a BMPString in the ANSI code page, the others as they are.
// One of more than 255 characters gives an empty text. False for another type, or when the conversion fails.
bool derStringToText(ByteView element, DerText& text);

// A line such as "CN=Ann\r\n" for the first attribute of each set of a name, with no terminator behind the last.
// kErrInvalidData for a malformed name, kErrNoMemory.
Status x509NameToString(ByteView name, Buffer& text);

}  // namespace vornik
