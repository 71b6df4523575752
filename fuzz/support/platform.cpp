// Stands in for the little that the parsers need of the parts of the library that call Windows.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tool/base/assertion.h"
#include "tool/base/format.h"
#include "tool/base/memory.h"
#include "tool/base/text.h"
#include "tool/trace/trace_api.h"

namespace vornik {
namespace {

// Reads what a trace would record, so that the sanitizer sees it read.
void touch(const void* data, size_t size) {
  // Writing to a volatile keeps the compiler from dropping the loop, and the reads with it.
  [[maybe_unused]] volatile uint8_t sink = 0;
  for (const uint8_t byte : ByteView(static_cast<const uint8_t*>(data), size)) sink = byte;
}

// As with Windows, a text that does not fit fails.
template <class Char>
size_t narrow(std::span<char> out, std::basic_string_view<Char> in) {
  // A refusal leaves the output untouched, and an empty input also returns 0. Otherwise each
  // character is cut to its low byte: 0x20AC becomes 0xAC. No terminator is added.
  if (in.size() > out.size()) return 0;
  std::ranges::transform(in, out.begin(), [](Char character) { return static_cast<char>(character); });
  return in.size();
}

}  // namespace

// A size of 0 or above INT32_MAX gives null without reaching malloc, so a caller sees an ordinary
// allocation failure.
void* toolAlloc(size_t size) { return size == 0 || size > INT32_MAX ? nullptr : std::malloc(size); }
// Must stay paired with the malloc in toolAlloc. The request to wipe is ignored.
void toolFreeEx(void* block, bool /*wipe*/) { std::free(block); }

// Aborting makes libFuzzer report the input that broke the assertion.
void coreAssertFailed(const char* module, int line, const char* expression) {
  std::fprintf(stderr, "%s:%d: assertion failed: %s\n", module, line, expression);
  std::abort();
}

// Returns the length actually stored, not the one vsnprintf would have needed: 12345 formatted
// into four bytes leaves "123" and returns 3. An empty span has no room even for the terminator.
size_t toolFormat(std::span<char> out, const char* format, ...) {
  if (out.empty()) return 0;
  va_list args;
  va_start(args, format);
  std::vsnprintf(out.data(), out.size(), format, args);
  va_end(args);
  return std::strlen(out.data());
}

size_t toolAnsiToUtf8(std::span<char> out, std::string_view in) { return narrow(out, in); }
size_t toolWideToAnsi(std::span<char> out, std::wstring_view in) { return narrow(out, in); }

TRACE_CTX traceBeginEx(int, const char*, const char*, int) { return kTraceCurrent; }
void traceEnter(TRACE_CTX) {}
// Passes the status through, so a function that returns by way of this call keeps its result.
uint32_t traceLeave(TRACE_CTX, uint32_t rv) { return rv; }
void traceMessage(TRACE_CTX, const char* text) { touch(text, std::strlen(text)); }
void traceParamDec(TRACE_CTX, const char*, int32_t) {}
void traceParamHex(TRACE_CTX, const char*, int32_t) {}
void traceParamInt(TRACE_CTX, const char*, uint32_t, int32_t) {}
// A null text counts as empty here, unlike in traceMessage, which needs a terminated string.
void traceParamStr(TRACE_CTX, const char*, const char* text) { touch(text, text ? std::strlen(text) : 0); }
// Reads all `max` bytes without stopping at a terminator, so the whole range must be readable.
void traceParamStrN(TRACE_CTX, const char*, const char* text, size_t max) { touch(text, max); }
void traceParamBuf(TRACE_CTX, const char*, const void* data, size_t length) { touch(data, length); }
void traceParamSecret(TRACE_CTX, const char*, const void* data, size_t length) { touch(data, length); }
void traceParamSecretStr(TRACE_CTX, const char*, const char* text, size_t length) { touch(text, length); }

}  // namespace vornik
