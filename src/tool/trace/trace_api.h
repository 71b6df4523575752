// The trace front end as plain functions. Code elsewhere reaches it through Trace and TraceScope (trace.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vornik {

// (generation << 16) | function id, or one of the two values below.
using TRACE_CTX = uintptr_t;
inline constexpr TRACE_CTX kTraceOff = 0;                  // the call is not traced
inline constexpr TRACE_CTX kTraceCurrent = ~TRACE_CTX{0};  // whichever call the thread is tracing

// A parameter's type word: the type in bits 0-7, a display tag in bits 16-23, and the sensitive bit.
enum TRACE_PARAM_TYPES : uint32_t {
  kTraceZero = 0,
  kTraceSigned = 1,
  kTraceUnsigned = 2,
  kTraceHex = 3,
  kTraceFlag = 5,
  kTraceStructBegin = 6,
  kTraceStructEnd = 7,
  kTraceText = 8,
  kTraceBytes = 9,
  kTraceUtf16 = 10,
  kTraceDwords = 11,
  kTraceEncipheredText = 13,
  kTraceEncipheredBytes = 14,
  kTraceWideText = 101,
  kTraceHandle = 102,

  kTraceTagStatus = 1 << 16,
  kTraceTagMechanism = 2 << 16,
  kTraceTagKeyType = 4 << 16,
  kTraceTagClass = 5 << 16,

  kTraceSensitive = 0x80000000,
};

inline constexpr int kTraceCategoryNone = 0;
inline constexpr int kTraceCategoryApi = 1;
inline constexpr int kTraceCategoryCache = 8;

// Logs the fields of the record at `data` to the current call.
using TRACE_PRINTER = void (*)(TRACE_CTX ctx, const void* data, int arg);

// Opens a scope; kTraceOff when the call is not recorded. Parameters that are still pending are dropped.
TRACE_CTX traceBeginEx(int level, const char* module, const char* function, int category);
inline TRACE_CTX traceBeginCategory(const char* module, const char* function, int category) {
  return traceBeginEx(0, module, function, category);
}
inline TRACE_CTX traceBegin(const char* module, const char* function) {
  return traceBeginCategory(module, function, kTraceCategoryNone);
}

// Each of these writes a record, followed by the parameters logged since the last one.
void traceEnter(TRACE_CTX ctx);
uint32_t traceLeave(TRACE_CTX ctx, uint32_t rv);  // gives rv back
void traceMessageEx(int level, TRACE_CTX ctx, const char* text);
void traceMessage(TRACE_CTX ctx, const char* text);

// Null data is recorded as the zero type; unreadable data is skipped. `length` counts the units of the type.
void traceParam(TRACE_CTX ctx, const char* name, uint32_t type, const void* data, size_t length);
void traceParamStr(TRACE_CTX ctx, const char* name, const char* text);
void traceParamStrN(TRACE_CTX ctx, const char* name, const char* text, size_t max);
void traceParamStr16(TRACE_CTX ctx, const char* name, const void* value);
void traceParamWStr(TRACE_CTX ctx, const char* name, const wchar_t* text);
void traceParamBuf(TRACE_CTX ctx, const char* name, const void* data, size_t length);
void traceParamSecret(TRACE_CTX ctx, const char* name, const void* data, size_t length);
void traceParamSecretStr(TRACE_CTX ctx, const char* name, const char* text, size_t length);

void traceParamInt(TRACE_CTX ctx, const char* name, uint32_t type, int32_t value);
void traceParamInt64(TRACE_CTX ctx, const char* name, uint32_t type, uint64_t value);
void traceParamDec(TRACE_CTX ctx, const char* name, int32_t value);
void traceParamHex(TRACE_CTX ctx, const char* name, int32_t value);
void traceParamHandle(TRACE_CTX ctx, const char* name, int32_t value);

void traceParamStructEx(TRACE_CTX ctx, const char* name, TRACE_PRINTER printer, const void* data, int arg);
void traceParamStruct(TRACE_CTX ctx, const char* name, TRACE_PRINTER printer, const void* data);

// The level below which nothing is recorded; INT32_MAX while tracing is off.
int traceGetLevel();
inline bool traceIsOn() { return traceGetLevel() != INT32_MAX; }

// Switches the calling thread's recording on or off, and gives the previous state.
bool traceSetThreadEnabled(TRACE_CTX ctx, bool on);

}  // namespace vornik
