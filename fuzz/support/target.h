// What a fuzz target defines, and what it judges a parser's results with.
#pragma once

#include <cstdlib>
#include <vector>

#include "fuzz/support/seeds.h"
#include "tool/base/buffer.h"

namespace vornik::fuzz {

// Well-formed inputs to start from.
std::vector<Bytes> seeds();

// Gives one input to the target's parsers.
void consume(ByteView input);

// A broken promise is a finding, like a crash.
inline void expect(bool holds) {
  if (!holds) std::abort();
}

// A view that a parser hands out lies in its input.
inline void expectWithin(ByteView part, ByteView whole) {
  expect(part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size()));
}

// What `write(record, out)` writes.
template <class Record>
Bytes written(void (*write)(const Record&, ByteWriter&), const Record& record) {
  Buffer bytes;
  expect(bytes.build([&](ByteWriter& out) { write(record, out); }) == kOk);
  return {bytes.begin(), bytes.end()};
}

}  // namespace vornik::fuzz
