// The bytes of a trace file: a run of records, each a head and a payload. Numbers are little-endian.
//
// A text is written once, in a name record, and is known by its id until the next half mark. The payload of an enter,
// message or leave record is a run of parameters, each a head and its data.
#pragma once

#include <cstdint>

#include "tool/base/byte_writer.h"

namespace vornik {

enum class TraceRecordKind : uint8_t { kControl, kName, kNameWithParent, kEnter, kMessage, kLeave };

// The id of a control record.
enum TraceControl : uint16_t { kTraceControlHalfMark = 1, kTraceControlStart = 2, kTraceControlFileKey = 3 };

inline constexpr uint16_t kTraceUnknownName = 0;
inline constexpr uint16_t kTraceLastName = 0xFFFE;
inline constexpr uint16_t kTraceUnknownFunction = 0xFFFF;

inline constexpr size_t kMaxTraceRecordHead = 11;
inline constexpr size_t kMaxTraceParamHead = 5;
inline constexpr size_t kMaxTraceParamData = 0xFFFF;

struct TraceRecordHead {
  TraceRecordKind kind;
  uint16_t id;
  uint32_t detail = 0;  // a name's parent, or the milliseconds since the previous record
};

// 0, 1, 2 or 4: the bytes that the value needs.
size_t trcUnsignedSize(uint32_t value);

// The head of a record whose payload has `length` bytes.
void trcEncodeRecord(ByteWriter& out, TraceRecordHead head, size_t length);

// Whole records.
void trcStartRecord(ByteWriter& out, int64_t localMs, uint32_t tick, uint32_t processId, uint32_t threadId);
void trcHalfMarkRecord(ByteWriter& out);

// The head of a parameter with `length` bytes of data, at most kMaxTraceParamData.
void trcParamHeader(ByteWriter& out, uint32_t type, uint16_t nameId, size_t length);

}  // namespace vornik
