// What the trace front end asks of its back end, and the back end that writes one file for each thread.
#pragma once

#include "tool/trace/trace_api.h"

namespace vornik {

// None of these fails, and none changes the thread's last Win32 error.
struct TRACE_OPS {
  TRACE_CTX (*begin)(int level, const char* module, const char* function, int category);
  void (*enter)(TRACE_CTX ctx);
  uint32_t (*leave)(TRACE_CTX ctx, uint32_t rv);
  void (*message)(TRACE_CTX ctx, const char* text);
  void (*paramData)(TRACE_CTX ctx, const char* name, uint32_t type, const void* data, size_t length);
  void (*paramInt)(TRACE_CTX ctx, const char* name, uint32_t type, int32_t value);
  void (*paramInt64)(TRACE_CTX ctx, const char* name, uint32_t type, uint64_t value);
  void (*paramStruct)(TRACE_CTX ctx, const char* name, TRACE_PRINTER printer, const void* data, int arg);
  bool (*setThreadEnabled)(TRACE_CTX ctx, bool on);
  int (*getLevel)();
};

TRACE_OPS trcFileBackend();

}  // namespace vornik
