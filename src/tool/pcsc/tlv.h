// The tag-length-value objects of commands and answers.
#pragma once

#include "tool/base/byte_reader.h"
#include "tool/base/byte_writer.h"

namespace vornik {

enum class LengthForm {
  kShort,  // one byte up to 254, else FF hi lo
  kBer,    // one byte up to 127, else 81 xx or 82 hi lo
};

inline constexpr size_t kMaxTlvLength = 0xFFFF;
inline constexpr char kApduSource[] = "TOOL\\APDU";

// The length field for a value of `length` bytes. A length above kMaxTlvLength is a fatal assertion.
size_t apduLengthSize(LengthForm form, size_t length);
void apduEncodeLength(LengthForm form, size_t length, ByteWriter& out);
// A malformed field fails the reader.
size_t apduDecodeLength(LengthForm form, ByteReader& in);

struct Tlv {
  uint16_t tag;  // one byte or two
  ByteView value;
};

// The next BER object. One that is malformed or runs past the end fails the reader.
Tlv apduReadTlv(ByteReader& in);

enum class TlvScope {
  kTopLevel,
  kInsideOuter,  // the bytes are exactly one object, whose value is searched
};

// A view of the value of the first object with `tag`. kErrNotFound when there is none; kErrInvalidArgument when the
// bytes before it are malformed.
Status apduFindTag(ByteView bytes, TlvScope scope, uint16_t tag, ByteView& value);

// As apduFindTag, but copies the value. When `out` is too small, `length` tells the need, with CKR_BUFFER_TOO_SMALL.
Status apduGetTagValue(ByteView bytes, TlvScope scope, uint16_t tag, MutableBytes out, size_t& length);

}  // namespace vornik
