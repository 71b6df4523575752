// A thread's trace file. Only that thread touches it, so nothing here locks. A failure loses output and nothing else.
#pragma once

#include <cstdint>
#include <optional>

#include "tool/base/buffer.h"
#include "tool/base/hash_table.h"
#include "tool/base/thread_data.h"
#include "tool/trace/trace_cipher.h"
#include "tool/trace/trace_format.h"
#include "tool/trace/trace_output.h"

namespace vornik {

// The place behind which a file can be read alone. When it grows too large, it keeps only that part.
struct TraceHalfMark {
  size_t offset = 0;
  int64_t localMs = 0;
  int depth = 0;
};

struct TRACE_FILE {
  TraceOutput output;
  HASH_TABLE<uint16_t> dictionary;
  TraceCipher cipher;

  // The parameters that wait for the next enter, message or leave record: the first `pendingSize` bytes.
  Buffer pending;
  size_t pendingSize = 0;

  uint32_t nowTick = 0;   // the latest sample
  uint32_t prevTick = 0;  // the time of the previous record
  int depth = 0;          // the calls that are open
  bool enabled = true;

  std::optional<TraceHalfMark> halfMark;
  uint16_t generation = 0;  // counts the half marks, each of which ends the ids given before it
};

// The calling thread's file, created on first use. Null when tracing is off or the file cannot be had.
TRACE_FILE* trcGetThreadFile();
// The same, but never creates one.
TRACE_FILE* trcFindThreadFile();
// At the end of a thread.
void trcClose(THREAD_DATA& thread);

void trcSampleTick(TRACE_FILE& file);

// The id of a text, whose name record is written on first use. A function's parent is its module; a parent or a tag
// of 0 is none. kTraceUnknownName when the dictionary cannot take it.
uint16_t trcInternName(TRACE_FILE& file, uint16_t parent, const char* text, uint8_t tag);

// Adds a parameter to the pending ones, cut to what the format can hold.
void trcParamAppend(TRACE_FILE& file, uint32_t type, uint16_t nameId, ByteView data = {});
// The same with the data enciphered; adds nothing when that cannot be done.
void trcParamAppendEnciphered(TRACE_FILE& file, uint32_t type, uint16_t nameId, ByteView plain);
// Writes an enter, message or leave record with the pending parameters.
void trcParamFlush(TRACE_FILE& file, TraceRecordKind kind, uint16_t id);
void trcParamDrop(TRACE_FILE& file);

// The size control: sets the half mark, or wraps, when it is due. No parameter may be pending.
void trcWrap(TRACE_FILE& file);

}  // namespace vornik
