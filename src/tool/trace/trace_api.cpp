#include "tool/trace/trace_api.h"

#include <windows.h>

#include <cstring>

#include "tool/base/once.h"
#include "tool/trace/trace_backend.h"
#include "tool/trace/trace_format.h"

namespace vornik {
namespace {

constexpr size_t kSerialSize = 16;

constinit Lazy<TRACE_OPS> operations;

// The first caller fills the table, and those who come meanwhile wait for it.
const TRACE_OPS& traceInitOnce() { return operations.get(trcFileBackend); }

}  // namespace

TRACE_CTX traceBeginEx(int level, const char* module, const char* function, int category) {
  return traceInitOnce().begin(level, module, function, category);
}

void traceEnter(TRACE_CTX ctx) { traceInitOnce().enter(ctx); }

uint32_t traceLeave(TRACE_CTX ctx, uint32_t rv) { return traceInitOnce().leave(ctx, rv); }

void traceMessageEx(int level, TRACE_CTX ctx, const char* text) {
  if (level >= traceGetLevel()) traceInitOnce().message(ctx, text);
}

void traceMessage(TRACE_CTX ctx, const char* text) { traceMessageEx(0, ctx, text); }

void traceParam(TRACE_CTX ctx, const char* name, uint32_t type, const void* data, size_t length) {
  traceInitOnce().paramData(ctx, name, type, data, length);
}

void traceParamStr(TRACE_CTX ctx, const char* name, const char* text) {
  traceParamStrN(ctx, name, text, kMaxTraceParamData);
}

void traceParamStrN(TRACE_CTX ctx, const char* name, const char* text, size_t max) {
  if (!traceIsOn() || (text && IsBadStringPtrA(text, max))) return;
  traceParam(ctx, name, kTraceText, text, text ? strnlen(text, max) : 0);
}

void traceParamStr16(TRACE_CTX ctx, const char* name, const void* value) {
  traceParam(ctx, name, kTraceText, value, kSerialSize);
}

void traceParamWStr(TRACE_CTX ctx, const char* name, const wchar_t* text) {
  if (!traceIsOn() || (text && IsBadStringPtrW(text, kMaxTraceParamData))) return;
  traceParam(ctx, name, kTraceWideText, text, text ? wcsnlen(text, kMaxTraceParamData) : 0);
}

void traceParamBuf(TRACE_CTX ctx, const char* name, const void* data, size_t length) {
  traceParam(ctx, name, kTraceBytes, data, length);
}

void traceParamSecret(TRACE_CTX ctx, const char* name, const void* data, size_t length) {
  traceParam(ctx, name, kTraceSensitive | kTraceBytes, data, length);
}

void traceParamSecretStr(TRACE_CTX ctx, const char* name, const char* text, size_t length) {
  traceParam(ctx, name, kTraceSensitive | kTraceText, text, length);
}

void traceParamInt(TRACE_CTX ctx, const char* name, uint32_t type, int32_t value) {
  traceInitOnce().paramInt(ctx, name, type, value);
}

void traceParamInt64(TRACE_CTX ctx, const char* name, uint32_t type, uint64_t value) {
  traceInitOnce().paramInt64(ctx, name, type, value);
}

void traceParamDec(TRACE_CTX ctx, const char* name, int32_t value) { traceParamInt(ctx, name, kTraceSigned, value); }
void traceParamHex(TRACE_CTX ctx, const char* name, int32_t value) { traceParamInt(ctx, name, kTraceHex, value); }
void traceParamHandle(TRACE_CTX ctx, const char* name, int32_t value) { traceParamInt(ctx, name, kTraceHandle, value); }

void traceParamStructEx(TRACE_CTX ctx, const char* name, TRACE_PRINTER printer, const void* data, int arg) {
  traceInitOnce().paramStruct(ctx, name, printer, data, arg);
}

void traceParamStruct(TRACE_CTX ctx, const char* name, TRACE_PRINTER printer, const void* data) {
  traceParamStructEx(ctx, name, printer, data, 0);
}

int traceGetLevel() { return traceInitOnce().getLevel(); }

bool traceSetThreadEnabled(TRACE_CTX ctx, bool on) { return traceInitOnce().setThreadEnabled(ctx, on); }

}  // namespace vornik
