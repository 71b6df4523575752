// Assertions are for our own mistakes. Nothing that a card, reader, file, pipe, setting or caller supplies may reach
// one: that gets a status.
#pragma once

namespace vornik {

// Writes a minidump and a report, and ends the process.
[[noreturn]] void coreAssertFailed(const char* module, int line, const char* expression);

// `module` and `expression` are the texts that the report shows.
constexpr void coreAssert(bool holds, const char* module, const char* expression, int line = __builtin_LINE()) {
  if (!holds) coreAssertFailed(module, line, expression);
}

}  // namespace vornik
