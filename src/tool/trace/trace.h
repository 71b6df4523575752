// Tracing as the rest of the library sees it. A traced function reads:
//
//   Status pcscIoctl(PKCS_SLOT& slot, uint32_t code, ...) {
//     const TraceScope trace(kModule);
//     trace.hex("code", code).secret("in", input);  // the inputs go with the enter record
//     return trace.run([&] {
//       TRY(...);
//       trace.secret("out", answer);  // the outputs go with the leave record
//       return kOk;
//     });
//   }
//
// A function without a scope of its own logs to the thread's current call: kTrace.hex("rv", rv).message("...").
// Tracing never fails a caller and never changes the thread's last Win32 error.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "tool/base/bytes.h"
#include "tool/trace/trace_api.h"

namespace vornik {

template <class T>
concept TraceInteger = std::is_integral_v<T> || std::is_enum_v<T>;

// Logs named parameters and messages to one call.
class Trace {
 public:
  constexpr explicit Trace(TRACE_CTX ctx) : ctx_(ctx) {}

  const Trace& dec(const char* name, TraceInteger auto value) const {
    return log(traceParamDec, name, static_cast<int32_t>(value));
  }
  const Trace& hex(const char* name, TraceInteger auto value) const {
    return log(traceParamHex, name, static_cast<int32_t>(value));
  }
  const Trace& flag(const char* name, bool value) const { return integer(name, kTraceFlag, value); }
  // `type` is a TRACE_PARAM_TYPES word, possibly with a display tag.
  const Trace& integer(const char* name, uint32_t type, TraceInteger auto value) const {
    return log(traceParamInt, name, type, static_cast<int32_t>(value));
  }
  const Trace& handle(const char* name, TraceInteger auto value) const {
    return log(traceParamHandle, name, static_cast<int32_t>(value));
  }
  const Trace& handle(const char* name, const void* pointer) const {
    return handle(name, reinterpret_cast<uintptr_t>(pointer));
  }
  const Trace& handle64(const char* name, uint64_t value) const {
    return log(traceParamInt64, name, kTraceHandle, value);
  }

  // A text that is null or unreadable is safe to log, and so are unreadable bytes.
  const Trace& str(const char* name, const char* text) const { return log(traceParamStr, name, text); }
  const Trace& str(const char* name, std::string_view text) const {
    return log(traceParamStrN, name, text.data(), text.size());
  }
  const Trace& wstr(const char* name, const wchar_t* text) const { return log(traceParamWStr, name, text); }
  const Trace& serial(const char* name, const ByteArray<16>& value) const {
    return log(traceParamStr16, name, value.data());
  }
  const Trace& buf(const char* name, ByteView bytes) const {
    return log(traceParamBuf, name, bytes.data(), bytes.size());
  }

  // PINs, keys, challenges and whatever may carry one: enciphered in the file, or left out.
  const Trace& secret(const char* name, ByteView bytes) const {
    return log(traceParamSecret, name, bytes.data(), bytes.size());
  }
  const Trace& secretStr(const char* name, std::string_view text) const {
    return log(traceParamSecretStr, name, text.data(), text.size());
  }

  // A structure, whose fields `print(value)` logs to kTrace. It is not called while tracing is off.
  template <class T, class Print>
  const Trace& record(const char* name, const T& value, Print print) const {
    const auto call = [&] { print(value); };
    const TRACE_PRINTER printer = [](TRACE_CTX, const void* data, int) { (*static_cast<decltype(&call)>(data))(); };
    return log(traceParamStruct, name, printer, &call);
  }

  const Trace& message(const char* text) const { return log(traceMessage, text); }

  constexpr TRACE_CTX context() const { return ctx_; }

 private:
  template <class Logger, class... Args>
  const Trace& log(Logger logger, Args... args) const {
    if (ctx_ != kTraceOff) logger(ctx_, args...);
    return *this;
  }

  TRACE_CTX ctx_;
};

inline constexpr Trace kTrace(kTraceCurrent);

// Traces why an operation ends, and gives `status`.
inline Status refuse(Status status, const char* reason) {
  kTrace.message(reason);
  return status;
}

// What the scopes of one source file share: constexpr TraceModule kModule{"PCSC"}.
struct TraceModule {
  const char* name;
  int category = kTraceCategoryNone;
  int level = 0;

  // The same module, for a function at the boundary of its layer.
  constexpr TraceModule api() const { return {name, kTraceCategoryApi, level}; }
};

// One traced call, named after the enclosing function unless told otherwise.
class TraceScope : public Trace {
 public:
  explicit TraceScope(TraceModule module, const char* function = __builtin_FUNCTION())
      : Trace(traceBeginEx(module.level, module.name, function, module.category)) {}

  // Runs `body` between the enter and the leave record and gives its result. A Status goes into the leave record.
  template <class Body>
  auto run(Body body) const {
    traceEnter(context());
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      traceLeave(context(), kOk);
    } else {
      auto result = body();
      if constexpr (std::is_same_v<decltype(result), Status>) {
        traceLeave(context(), result);
      } else {
        traceLeave(context(), kOk);
      }
      return result;
    }
  }
};

}  // namespace vornik
