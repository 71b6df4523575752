#include "sim/md/chaining.h"

#include <utility>

#include "sim/common/bytes.h"
#include "sim/md/protocol.h"

namespace sim::md {
namespace {

constexpr size_t kBufferSize = 4096;

bool haveSameHeader(const Command& left, const Command& right) {
  return left.cla == right.cla && left.ins == right.ins && left.parameters() == right.parameters();
}

}  // namespace

std::optional<Command> CommandChain::add(Command block) {
  const bool isLast = (block.cla & cla::kChained) == 0;
  block.cla &= static_cast<uint8_t>(~cla::kChained);

  const std::optional<Command> begun = std::exchange(begun_, std::nullopt);
  if (begun && haveSameHeader(*begun, block)) block.data = join({begun->data, block.data});
  require(block.data.size() <= kBufferSize, sw::kWrongLength);

  if (isLast) return block;
  begun_ = std::move(block);
  return std::nullopt;
}

Answer AnswerChain::begin(Answer answer, size_t limit) {
  rest_ = {};
  if (answer.data.size() <= limit) return answer;

  const ByteView data = answer.data;
  rest_ = {bytesOf(data.subspan(limit)), answer.status};
  const size_t announced = rest_.data.size() < kMaxShortAnswer ? rest_.data.size() : 0;
  return {bytesOf(data.first(limit)), static_cast<StatusWord>(sw::kMoreData | announced)};
}

Answer AnswerChain::next(size_t limit) {
  require(!rest_.data.empty(), sw::kConditionsNotSatisfied);
  return begin(rest_, limit);
}

}  // namespace sim::md
