// A role's PIN, or the administrator's key, with its retry counter.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "sim/card.h"
#include "sim/inspectable_card.h"
#include "sim/md/pin_policy.h"

namespace sim::md {

struct Pin {
  static constexpr int kMaxTryLimit = 15;
  static constexpr size_t kPolicyBlockSize = 20;

  static constexpr bool isValidTryLimit(int limit) { return limit >= 1 && limit <= kMaxTryLimit; }

  bool isBlocked() const { return triesLeft == 0; }

  // Counts an attempt: a wrong one costs a try, a right one gives them all back. Returns `isRight`.
  bool attempt(bool isRight);

  // Whether `candidate` is one of the last `depth` values, the current one among them.
  bool wasUsed(ByteView candidate, size_t depth) const;

  // The new value starts with all its tries, and no session PIN stands in for it.
  void replace(ByteView newValue);

  // Tries that were spent stay spent, short of blocking the PIN.
  void setTryLimit(int limit);

  // The policy of a plus card with the must-change flag, as the host reads and writes it.
  Bytes policyBlock() const;
  void setPolicyBlock(ByteView block);

  Bytes value;
  int tryLimit = 0;
  int triesLeft = 0;
  Role unblocker = kAdmin;
  bool needsSecureMessaging = false;      // its access rules, on the interface that the card is used on
  std::vector<Bytes> earlierValues = {};  // newest first
  std::optional<Bytes> sessionPin = {};

  // Plus cards only. The others go by the policy file, and leave it to the host to insist on a change.
  PinPolicy policy = {};
  bool mustChange = false;
  Bytes policyBlockTail = Bytes(kPolicyBlockSize - PinPolicy::kRecordSize);  // kept for the host
};

}  // namespace sim::md
