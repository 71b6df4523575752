// The two records that describe a role's PIN. The host reads and writes them as card properties.
#pragma once

#include <array>

#include "sim/card.h"
#include "sim/net/role.h"

namespace sim::net {

enum class PinType : uint8_t { kAlphanumeric, kExternal, kChallengeResponse, kNone };
enum class PinPurpose : uint8_t { kSignature, kAuthentication, kEncryption, kNonRepudiation, kAdministrator, kPrimary };

struct PinInfo {
  PinType type = PinType::kAlphanumeric;
  PinPurpose purpose = PinPurpose::kAuthentication;
  RoleSet authority = 0;  // the role's own bit lets it change the PIN, any other bit lets that role unblock it
  std::array<uint8_t, 9> hostSettings{};  // the cache policy and flags, which mean nothing to the card
};
static_assert(sizeof(PinInfo) == 12);

struct PinPolicy {
  static constexpr uint8_t kNoRule = 0xFF;
  static constexpr uint8_t kAnyCharacter = 0x1F;

  uint8_t maxTries = 5;
  uint8_t minLength = 4;
  uint8_t maxLength = 255;
  uint8_t allowedClasses = kAnyCharacter;
  uint8_t maxRepeatedCharacters = kNoRule;
  uint8_t maxOccurrences = kNoRule;
  uint8_t adjacentAllowed = 1;
  uint8_t historySize = 0;
  uint8_t unblockAllowed = 1;
  uint8_t singleSignOn = 0;
  uint8_t oneOfEachClass = 0;
  uint8_t mandatoryClasses = 0;
  uint8_t maxSequence = kNoRule;
  uint8_t maxAdjacent = kNoRule;
};
static_assert(sizeof(PinPolicy) == 14);

}  // namespace sim::net
