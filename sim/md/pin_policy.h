// The rules for a new PIN, and the two forms in which a card stores them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/card.h"

namespace sim::md {

// What the card reports after it has refused a new PIN.
enum class PolicyError : uint8_t {
  kNone,
  kTooShort,
  kTooLong,
  kForbiddenCharacter,
  kMissingClass,
  kTooManyRepeatedCharacters,
  kCharacterTooFrequent,
  kAdjacentCharacters,
  kInHistory,
  kSequenceTooLong,
  kRunTooLong,
  kTryLimit,
};

namespace charset {
inline constexpr uint8_t kDigits = 0x01;
inline constexpr uint8_t kUpperCase = 0x02;
inline constexpr uint8_t kLowerCase = 0x04;
inline constexpr uint8_t kSpecial = 0x08;
inline constexpr uint8_t kNonAscii = 0x10;
inline constexpr uint8_t kLetters = 0x20;  // takes the place of both cases
inline constexpr uint8_t kAll = kDigits | kUpperCase | kLowerCase | kSpecial | kNonAscii;
}  // namespace charset

// The defaults are the factory's.
struct PinPolicy {
  static constexpr uint8_t kNoRule = 0xFF;  // zero is taken to mean the same
  static constexpr size_t kRecordSize = 14;

  // A record of the policy file.
  static PinPolicy fromRecord(ByteView record);
  Bytes record() const;

  // The head of a plus card's policy block: the same fields in another order, with the card's own booleans.
  static PinPolicy fromBlock(ByteView block);
  Bytes block() const;

  // The first rule that the PIN breaks. The history is for the caller to check.
  PolicyError check(ByteView pin) const;

  uint8_t maxTries = 5;
  uint8_t minLength = 4;
  uint8_t maxLength = 16;
  uint8_t allowedClasses = charset::kAll;
  bool needsEveryClass = false;
  uint8_t neededClasses = 0;
  uint8_t maxRepeatedCharacters = kNoRule;
  uint8_t maxOccurrences = kNoRule;
  bool allowsAdjacent = true;
  uint8_t maxSequence = kNoRule;
  uint8_t maxRun = kNoRule;
  uint8_t history = 0;  // counts the current PIN
  bool allowsUnblock = true;
  bool singleSignOn = false;
};

}  // namespace sim::md
