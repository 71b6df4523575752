// How the value of a property reaches the caller, and how the caller's value is read.
#pragma once

#include <vornik/cardmod.h>

#include "tool/base/bytes.h"

namespace vornik {

// Where a getter puts its value. A buffer without a pointer asks for the length alone.
struct PropertyOut {
  MutableBytes buffer;
  size_t& length;
};

// These set the length, also with kScardInsufficientBuffer.
Status osr_md_copyOut(ByteView value, PropertyOut out);
inline Status copyOutDword(uint32_t value, PropertyOut out) { return osr_md_copyOut(bytesOf(value), out); }
// For a value of no fixed size: the rest of the buffer is zeroed.
Status copyOutPadded(ByteView value, PropertyOut out);

// A number or a record of the interface. kScardInvalidParameter for data of another size.
template <class Value>
Status readValue(ByteView data, Value& value) {
  return data.size() == sizeof(Value) ? copyBytes(data, mutableBytesOf(value)) : kScardInvalidParameter;
}

// The value of CP_CARD_SERIAL_NO.
using SerialNumber = ByteArray<12>;

// The value of CP_CARD_PIN_INFO_EX.
struct PIN_INFO_EX : PIN_INFO {
  DWORD dwFlagsEx;
};
static_assert(sizeof(PIN_INFO_EX) == 40);

}  // namespace vornik
