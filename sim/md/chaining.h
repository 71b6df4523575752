// Commands and answers that take more than one short command unit.
#pragma once

#include <cstddef>
#include <optional>

#include "sim/common/command.h"

namespace sim::md {

class CommandChain {
 public:
  // The whole command once its last block is there. A block with another header abandons the chain.
  std::optional<Command> add(Command block);

 private:
  std::optional<Command> begun_;
};

// Holds back what an answer has beyond the length asked for, until GET RESPONSE fetches it.
class AnswerChain {
 public:
  Answer begin(Answer answer, size_t limit);
  Answer next(size_t limit);

 private:
  Answer rest_;
};

}  // namespace sim::md
