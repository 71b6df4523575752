// A cursor over DER elements. Everything that it gives is a view of the caller's bytes.
#pragma once

#include "tool/base/byte_reader.h"

namespace vornik {

inline constexpr uint8_t kDerAnyTag = 0x00;
inline constexpr uint8_t kDerBoolean = 0x01;
inline constexpr uint8_t kDerInteger = 0x02;
inline constexpr uint8_t kDerBitString = 0x03;
inline constexpr uint8_t kDerOctetString = 0x04;
inline constexpr uint8_t kDerOid = 0x06;
inline constexpr uint8_t kDerUtf8String = 0x0C;
inline constexpr uint8_t kDerNumericString = 0x12;
inline constexpr uint8_t kDerPrintableString = 0x13;
inline constexpr uint8_t kDerTeletexString = 0x14;
inline constexpr uint8_t kDerIa5String = 0x16;
inline constexpr uint8_t kDerUtcTime = 0x17;
inline constexpr uint8_t kDerGeneralizedTime = 0x18;
inline constexpr uint8_t kDerBmpString = 0x1E;
inline constexpr uint8_t kDerSequence = 0x30;
inline constexpr uint8_t kDerSet = 0x31;

// The tags [number], primitive and constructed.
constexpr uint8_t derPrimitiveTag(uint8_t number) { return 0x80 | number; }
constexpr uint8_t derConstructedTag(uint8_t number) { return 0xA0 | number; }

// In a first length byte: the count of length bytes follows in the low bits. Alone, it is the indefinite length.
inline constexpr uint8_t kDerLongLength = 0x80;

// One element, or none when cleared.
struct DER_ITER {
  uint8_t tag = 0;
  ByteView element;  // tag, length and content
  ByteView content;
  ByteView rest;  // the children that have not been read
};

// Opens the element at the front of `from` and moves `from` behind it. The length may have up to four bytes or be
// indefinite. False, with `element` cleared and `from` unmoved, when it has another tag or does not fit.
bool derOpen(uint8_t tag, DER_ITER& element, ByteView& from);

// Opens the element with which `bytes` begin.
inline bool derOpenBuffer(uint8_t tag, DER_ITER& element, ByteView bytes) { return derOpen(tag, element, bytes); }

inline bool derNextChild(uint8_t tag, DER_ITER& child, DER_ITER& parent) { return derOpen(tag, child, parent.rest); }
inline bool derNextChildEither(uint8_t tag1, uint8_t tag2, DER_ITER& child, DER_ITER& parent) {
  return derNextChild(tag1, child, parent) || derNextChild(tag2, child, parent);
}

// Whether every child has been read.
inline bool derAtEnd(const DER_ITER& element) { return element.rest.empty(); }

// A walk over the children of `list` that is handed to a caller as a position: an offset into `whole`, the bytes from
// which `list` was read, or 0 for the first child. derSeek is false for a position outside the list's content.
size_t derPosition(const DER_ITER& list, ByteView whole);
bool derSeek(DER_ITER& list, ByteView whole, size_t position);

}  // namespace vornik
