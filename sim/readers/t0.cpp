#include "sim/readers/t0.h"

#include <algorithm>
#include <utility>

#include "sim/common/bytes.h"
#include "sim/common/command.h"

namespace sim {
namespace {

constexpr size_t kHeaderSize = 5;  // the last byte is Le when no data follow
constexpr size_t kStatusSize = 2;
constexpr uint8_t kGetResponse = 0xC0;

// 256 is written as 0.
uint8_t lengthByte(size_t length) { return static_cast<uint8_t>(std::min(length, kMaxShortAnswer)); }

Bytes announce(StatusWord status, size_t length) {
  return encodeAnswer({.status = static_cast<StatusWord>(status | lengthByte(length))});
}

bool isGetResponse(ByteView command) { return command.size() == kHeaderSize && command[1] == kGetResponse; }

}  // namespace

Bytes T0Link::exchange(Card& card, ByteView command) {
  const bool fetches = !held_.empty() && (isGetResponse(command) || std::ranges::equal(command, repeat_));
  repeat_.clear();
  if (!fetches) held_ = card.process(command);
  if (held_.size() <= kStatusSize) return std::exchange(held_, {});
  if (command.size() != kHeaderSize) return announce(sw::kMoreData, held_.size() - kStatusSize);
  return handOut(command);
}

Bytes T0Link::handOut(ByteView command) {
  const size_t available = held_.size() - kStatusSize;
  const size_t wanted = command.back() == 0 ? kMaxShortAnswer : command.back();
  if (wanted == available) return std::exchange(held_, {});

  if (wanted < available && (isGetResponse(command) || wanted == kMaxShortAnswer)) {
    const auto rest = held_.begin() + static_cast<ptrdiff_t>(wanted);
    Bytes part = join({ByteView(held_.begin(), rest), announce(sw::kMoreData, available - wanted)});
    held_.erase(held_.begin(), rest);
    return part;
  }

  repeat_.assign(command.begin(), command.end());
  repeat_.back() = lengthByte(available);
  return announce(sw::kWrongLe, available);
}

}  // namespace sim
