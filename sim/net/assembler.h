// Puts a request together from the commands that carry it.
#pragma once

#include <optional>

#include "sim/card.h"

namespace sim::net {

class Assembler {
 public:
  // Takes the data of one command and gives the request once it is whole. A chunk that is malformed or out of order
  // is refused with a status word and ends the request that was under way, as does the start of another.
  std::optional<Bytes> add(ByteView data);

  void reset() { partial_ = {}; }

 private:
  struct Partial {
    Bytes received;
    size_t size = 0;
  };

  static Partial withChunk(Partial partial, ByteView chunk);

  Partial partial_;
};

}  // namespace sim::net
