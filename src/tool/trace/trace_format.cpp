#include "tool/trace/trace_format.h"

#include "tool/base/clock.h"

namespace vornik {
namespace {

constexpr uint32_t kStartMagic = 0x72387106;
constexpr size_t kStartPayloadSize = 24;

// A parameter's head holds a length below these two, which announce one and two bytes of length.
constexpr size_t kLengthInOneByte = 14;
constexpr size_t kLengthInTwoBytes = 15;

constexpr uint8_t packNibbles(size_t high, size_t low) { return static_cast<uint8_t>(high << 4 | low); }

// The codes 0 to 3 stand for 0, 1, 2 and 4 bytes.
size_t sizeCode(uint32_t value) { return std::min<size_t>(trcUnsignedSize(value), 3); }

void writeShortened(ByteWriter& out, uint32_t value) { out.bytes(bytesOf(value).first(trcUnsignedSize(value))); }

}  // namespace

size_t trcUnsignedSize(uint32_t value) {
  if (value == 0) return 0;
  if (value <= UINT8_MAX) return sizeof(uint8_t);
  return value <= UINT16_MAX ? sizeof(uint16_t) : sizeof(uint32_t);
}

void trcEncodeRecord(ByteWriter& out, TraceRecordHead head, size_t length) {
  const auto count = static_cast<uint32_t>(length);
  out.u8(packNibbles(static_cast<size_t>(head.kind), sizeCode(head.detail) << 2 | sizeCode(count))).u16le(head.id);
  writeShortened(out, head.detail);
  writeShortened(out, count);
}

void trcStartRecord(ByteWriter& out, int64_t localMs, uint32_t tick, uint32_t processId, uint32_t threadId) {
  trcEncodeRecord(out, {TraceRecordKind::kControl, kTraceControlStart}, kStartPayloadSize);
  out.u64le(static_cast<uint64_t>(localMs) * kFileTimeUnitsPerMs);
  out.u32le(tick).u32le(processId).u32le(threadId).u32le(kStartMagic);
}

void trcHalfMarkRecord(ByteWriter& out) { trcEncodeRecord(out, {TraceRecordKind::kControl, kTraceControlHalfMark}, 0); }

void trcParamHeader(ByteWriter& out, uint32_t type, uint16_t nameId, size_t length) {
  if (length < kLengthInOneByte) {
    out.u8(packNibbles(type, length)).u16le(nameId);
  } else if (length <= UINT8_MAX) {
    out.u8(packNibbles(type, kLengthInOneByte)).u16le(nameId).u8(static_cast<uint8_t>(length));
  } else {
    out.u8(packNibbles(type, kLengthInTwoBytes)).u16le(nameId).u16le(static_cast<uint16_t>(length));
  }
}

}  // namespace vornik
