/*
 * Keeps the retry counter, the history and the policy of one role consistent while the commands
 * change them; callers check for a blocked PIN before they call attempt.
 */
#include "sim/md/pin.h"

#include <algorithm>

#include "sim/common/bytes.h"
#include "sim/md/protocol.h"

namespace sim::md {
namespace {

constexpr size_t kMaxEarlierValues = 10;
constexpr size_t kMustChangeOffset = 16;

}  // namespace

bool Pin::attempt(bool isRight) {
  triesLeft = isRight ? tryLimit : triesLeft - 1;
  return isRight;
}

bool Pin::wasUsed(ByteView candidate, size_t depth) const {
  // Without this, depth - 1 would wrap around. Depth 1 covers the current value alone.
  if (depth == 0) return false;
  const auto isCandidate = [&](const Bytes& used) { return equal(used, candidate); };
  const auto remembered = std::span(earlierValues).first(std::min(depth - 1, earlierValues.size()));
  return isCandidate(value) || std::ranges::any_of(remembered, isCandidate);
}

void Pin::replace(ByteView newValue) {
  earlierValues.insert(earlierValues.begin(), value);
  earlierValues.resize(std::min(earlierValues.size(), kMaxEarlierValues));
  value = bytesOf(newValue);
  triesLeft = tryLimit;
  sessionPin.reset();
  mustChange = false;
}

void Pin::setTryLimit(int limit) {
  // With 3 of 5 tries left, a new limit of 10 leaves 8 and a limit of 2 leaves 1. A blocked PIN
  // stays blocked.
  if (!isBlocked()) triesLeft = std::max(1, limit - (tryLimit - triesLeft));
  tryLimit = limit;
}

Bytes Pin::policyBlock() const {
  PinPolicy current = policy;
  current.maxTries = static_cast<uint8_t>(tryLimit);
  Bytes block = join({current.block(), policyBlockTail});
  // Byte 16 lies in the tail, behind the 14 policy bytes, and mustChange overrides what the host
  // stored there.
  block.at(kMustChangeOffset) = cardBoolean(mustChange);
  return block;
}

void Pin::setPolicyBlock(ByteView block) {
  policy = PinPolicy::fromBlock(block);
  policyBlockTail = bytesOf(block.subspan(PinPolicy::kRecordSize));
  mustChange = block[kMustChangeOffset] == kTrue;
  if (policy.maxTries != 0) setTryLimit(policy.maxTries);
}

}  // namespace sim::md
