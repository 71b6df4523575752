#include "tool/trace/trace_backend.h"

#include <windows.h>

#include "tool/base/module.h"
#include "tool/base/scope_exit.h"
#include "tool/base/text.h"
#include "tool/trace/trace_file.h"

namespace vornik {
namespace {

constexpr uint32_t kTypeMask = 0xFF;
constexpr int kTagShift = 16;
constexpr int kGenerationShift = 16;

auto keepLastError() {
  return ScopeExit([error = GetLastError()] { SetLastError(error); });
}

// Runs `write(file)` if the call is traced and the thread records.
template <class Write>
void withFile(TRACE_CTX ctx, Write write) {
  if (ctx == kTraceOff || !trcIsOn()) return;
  const auto lastError = keepLastError();
  if (TRACE_FILE* const file = trcFindThreadFile(); file && file->enabled) write(*file);
}

// The same for a record that takes the time, which is also when the end of the tracing period is noticed.
template <class Write>
void withTimedFile(TRACE_CTX ctx, Write write) {
  withFile(ctx, [&](TRACE_FILE& file) {
    if (!trcCheckExpiry()) return;
    trcSampleTick(file);
    write(file);
  });
}

// An id that was given before the last half mark means nothing behind it.
uint16_t functionId(const TRACE_FILE& file, TRACE_CTX ctx) {
  return ctx >> kGenerationShift == file.generation ? static_cast<uint16_t>(ctx) : kTraceUnknownFunction;
}

size_t signedSize(int32_t value) {
  if (value == 0) return 0;
  // The format leaves the two lowest values of each width unused.
  if (value >= INT8_MIN + 2 && value <= INT8_MAX) return sizeof(int8_t);
  return value >= INT16_MIN + 2 && value <= INT16_MAX ? sizeof(int16_t) : sizeof(int32_t);
}

void appendInteger(TRACE_FILE& file, const char* name, uint32_t type, ByteView littleEndian) {
  const uint16_t nameId = trcInternName(file, 0, name, static_cast<uint8_t>(type >> kTagShift));
  const uint32_t kind = type & kTypeMask;
  if (kind == kTraceHandle && allBytesAre(littleEndian, 0)) return trcParamAppend(file, kTraceZero, nameId);
  trcParamAppend(file, kind == kTraceHandle ? kTraceHex : kind, nameId, littleEndian);
}

void appendAbsent(TRACE_FILE& file, const char* name) { appendInteger(file, name, kTraceZero, {}); }

void appendData(TRACE_FILE& file, const char* name, uint32_t type, ByteView data) {
  const uint16_t nameId = trcInternName(file, 0, name, 0);
  const uint32_t kind = type & kTypeMask;
  if ((type & kTraceSensitive) == 0) return trcParamAppend(file, kind, nameId, data);
  trcParamAppendEnciphered(file, kind == kTraceText ? kTraceEncipheredText : kTraceEncipheredBytes, nameId, data);
}

void appendAsAnsi(TRACE_FILE& file, const char* name, uint32_t type, ByteView wide) {
  Buffer text;
  if (text.allocate(convertText(TextConversion::kUtf16ToAnsi, {}, wide)) != kOk) return;
  text.truncate(convertText(TextConversion::kUtf16ToAnsi, text, wide));
  appendData(file, name, (type & kTraceSensitive) | kTraceText, text);
}

size_t unitSize(uint32_t kind) {
  switch (kind) {
    case kTraceUtf16:
    case kTraceWideText: return sizeof(wchar_t);
    case kTraceDwords: return sizeof(uint32_t);
    default: return 1;
  }
}

void appendUnits(TRACE_FILE& file, const char* name, uint32_t type, const void* data, size_t count) {
  if (!data) return appendAbsent(file, name);
  const uint32_t kind = type & kTypeMask;
  const size_t size = std::min(count, kMaxTraceParamData / unitSize(kind)) * unitSize(kind);
  if (IsBadReadPtr(data, size)) return;
  const ByteView bytes(static_cast<const uint8_t*>(data), size);
  if (kind == kTraceWideText) return appendAsAnsi(file, name, type, bytes);
  appendData(file, name, type, bytes);
}

TRACE_CTX begin(int level, const char* module, const char* function, int category) {
  if (!trcIsOn() || level < trcGetLevel()) return kTraceOff;
  const auto lastError = keepLastError();
  TRACE_FILE* const file = trcGetThreadFile();
  if (!file || !file->enabled) return kTraceOff;

  pinModule();  // an unload would leave the files of other threads half written
  trcSampleTick(*file);
  trcParamDrop(*file);
  trcWrap(*file);
  const uint16_t moduleId = trcInternName(*file, 0, module, 0);
  return TRACE_CTX{file->generation} << kGenerationShift |
         trcInternName(*file, moduleId, function, static_cast<uint8_t>(category));
}

void enter(TRACE_CTX ctx) {
  withFile(ctx, [&](TRACE_FILE& file) {
    ++file.depth;
    trcParamFlush(file, TraceRecordKind::kEnter, functionId(file, ctx));
  });
}

uint32_t leave(TRACE_CTX ctx, uint32_t rv) {
  withTimedFile(ctx, [&](TRACE_FILE& file) {
    if (rv != 0) trcParamAppend(file, kTraceHex, kTraceUnknownName, bytesOf(rv));
    trcParamFlush(file, TraceRecordKind::kLeave, functionId(file, ctx));
    --file.depth;
  });
  return rv;
}

void message(TRACE_CTX ctx, const char* text) {
  withTimedFile(
      ctx, [&](TRACE_FILE& file) { trcParamFlush(file, TraceRecordKind::kMessage, trcInternName(file, 0, text, 0)); });
}

void paramData(TRACE_CTX ctx, const char* name, uint32_t type, const void* data, size_t length) {
  withFile(ctx, [&](TRACE_FILE& file) { appendUnits(file, name, type, data, length); });
}

void paramInt(TRACE_CTX ctx, const char* name, uint32_t type, int32_t value) {
  withFile(ctx, [&](TRACE_FILE& file) {
    const size_t size = type == kTraceSigned ? signedSize(value) : trcUnsignedSize(static_cast<uint32_t>(value));
    appendInteger(file, name, type, bytesOf(value).first(size));
  });
}

void paramInt64(TRACE_CTX ctx, const char* name, uint32_t type, uint64_t value) {
  withFile(ctx, [&](TRACE_FILE& file) { appendInteger(file, name, type, bytesOf(value)); });
}

void paramStruct(TRACE_CTX ctx, const char* name, TRACE_PRINTER printer, const void* data, int arg) {
  withFile(ctx, [&](TRACE_FILE& file) {
    if (!data) return appendAbsent(file, name);
    const uint16_t nameId = trcInternName(file, 0, name, 0);
    trcParamAppend(file, kTraceStructBegin, nameId);
    if (printer) printer(ctx, data, arg);
    trcParamAppend(file, kTraceStructEnd, nameId);
  });
}

bool setThreadEnabled(TRACE_CTX /*ctx*/, bool on) {
  if (!trcIsOn()) return false;
  const auto lastError = keepLastError();
  TRACE_FILE* const file = trcGetThreadFile();
  return file && std::exchange(file->enabled, on);
}

}  // namespace

TRACE_OPS trcFileBackend() {
  return {begin, enter, leave, message, paramData, paramInt, paramInt64, paramStruct, setThreadEnabled, trcGetLevel};
}

}  // namespace vornik
