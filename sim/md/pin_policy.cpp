/*
 * Decides whether a new PIN meets a policy, and converts policies to and from their two stored
 * forms. check runs the length rules first, then checkClasses, then checkPatterns, and returns the
 * first error. Each limit goes through exceeds, so that 0 and 0xFF switch it off alike. The
 * history is left to the caller.
 */
#include "sim/md/pin_policy.h"

#include <algorithm>
#include <map>
#include <ranges>

#include "sim/common/bytes.h"
#include "sim/md/protocol.h"

namespace sim::md {
namespace {

constexpr uint8_t kBothCases = charset::kUpperCase | charset::kLowerCase;

uint8_t classOf(uint8_t character) {
  if (character >= '0' && character <= '9') return charset::kDigits;
  if (character >= 'A' && character <= 'Z') return charset::kUpperCase;
  if (character >= 'a' && character <= 'z') return charset::kLowerCase;
  if (character >= 0x80) return charset::kNonAscii;
  // Control characters have no class, so they neither break nor meet a class rule.
  return character >= ' ' ? charset::kSpecial : 0;
}

// `classes` with the two cases merged, where the policy speaks of letters.
unsigned inTermsOf(const PinPolicy& policy, unsigned classes) {
  // With digits and letters allowed (0x21), an 'a' turns from 0x04 into 0x20 and so matches. The
  // allowed set passes through here as well, so that both sides of the comparison use the same
  // terms.
  if ((policy.allowedClasses & charset::kLetters) == 0 || (classes & kBothCases) == 0) return classes;
  return (classes & ~unsigned{kBothCases}) | charset::kLetters;
}

PolicyError checkClasses(const PinPolicy& policy, ByteView pin) {
  unsigned present = 0;
  for (const uint8_t character : pin) present |= inTermsOf(policy, classOf(character));
  const unsigned allowed = inTermsOf(policy, policy.allowedClasses);
  // A needed class that is not allowed is dropped, since no PIN could satisfy both rules.
  const unsigned needed = policy.needsEveryClass ? allowed : policy.neededClasses & allowed;
  if ((present & ~allowed) != 0) return PolicyError::kForbiddenCharacter;
  return (needed & ~present) != 0 ? PolicyError::kMissingClass : PolicyError::kNone;
}

// The most times in a row that a character is its predecessor plus `step`.
size_t longestProgression(ByteView pin, int step) {
  size_t longest = 0;
  size_t current = 0;
  for (size_t at = 1; at < pin.size(); ++at) {
    // The sum is an int, so 0xFF plus 1 does not match a following 0. For "1235" and step 1 the
    // count goes 1, 2, 0 and the result is 2.
    current = pin[at] == pin[at - 1] + step ? current + 1 : 0;
    longest = std::max(longest, current);
  }
  return longest;
}

bool exceeds(size_t count, uint8_t limit) { return limit != 0 && limit != PinPolicy::kNoRule && count > limit; }

// Expects at least one character, because the maximum of no counts is undefined; check has refused
// an empty PIN by then.
PolicyError checkPatterns(const PinPolicy& policy, ByteView pin) {
  std::map<uint8_t, size_t> occurrences;
  for (const uint8_t character : pin) ++occurrences[character];
  const auto counts = occurrences | std::views::values;
  // Counts the distinct characters that occur more than once, not their occurrences: "112234"
  // gives 2.
  const auto repeated = static_cast<size_t>(std::ranges::count_if(counts, [](size_t count) { return count > 1; }));
  // A run is counted in characters, a sequence in steps. "1112" has a run of 3, and "1234" has a
  // sequence of 3, so a maxSequence of 2 refuses it.
  const size_t run = longestProgression(pin, 0) + 1;
  const size_t sequence = std::max(longestProgression(pin, 1), longestProgression(pin, -1));

  if (exceeds(repeated, policy.maxRepeatedCharacters)) return PolicyError::kTooManyRepeatedCharacters;
  if (exceeds(std::ranges::max(counts), policy.maxOccurrences)) return PolicyError::kCharacterTooFrequent;
  if (!policy.allowsAdjacent && run > 1) return PolicyError::kAdjacentCharacters;
  if (exceeds(sequence, policy.maxSequence)) return PolicyError::kSequenceTooLong;
  return exceeds(run, policy.maxRun) ? PolicyError::kRunTooLong : PolicyError::kNone;
}

}  // namespace

PinPolicy PinPolicy::fromRecord(ByteView record) {
  Cursor in(record);
  // Braced initialisers are evaluated from left to right, so each member takes the next byte. The
  // members stand in record order, which ties their declaration order to the file format.
  return {.maxTries = in.byte(),
          .minLength = in.byte(),
          .maxLength = in.byte(),
          .allowedClasses = in.byte(),
          .needsEveryClass = in.byte() != 0,
          .neededClasses = in.byte(),
          .maxRepeatedCharacters = in.byte(),
          .maxOccurrences = in.byte(),
          .allowsAdjacent = in.byte() != 0,
          .maxSequence = in.byte(),
          .maxRun = in.byte(),
          .history = in.byte(),
          .allowsUnblock = in.byte() != 0,
          .singleSignOn = in.byte() != 0};
}

Bytes PinPolicy::record() const {
  return {maxTries,
          minLength,
          maxLength,
          allowedClasses,
          needsEveryClass,
          neededClasses,
          maxRepeatedCharacters,
          maxOccurrences,
          allowsAdjacent,
          maxSequence,
          maxRun,
          history,
          allowsUnblock,
          singleSignOn};
}

// Only kTrue counts as true here, while fromRecord accepts any value but zero. Bytes after the 14
// that are read are left to the caller.
PinPolicy PinPolicy::fromBlock(ByteView block) {
  Cursor in(block);
  PinPolicy policy{.maxTries = in.byte(),
                   .minLength = in.byte(),
                   .maxLength = in.byte(),
                   .allowedClasses = in.byte(),
                   .needsEveryClass = in.byte() == kTrue,
                   .neededClasses = in.byte(),
                   .maxRepeatedCharacters = in.byte(),
                   .maxOccurrences = in.byte(),
                   .allowsAdjacent = in.byte() == kTrue,
                   .history = in.byte(),
                   .allowsUnblock = in.byte() == kTrue};
  // In a block these two limits come after history and allowsUnblock, but in the struct before
  // them. Designated initialisers must follow the struct, so they are read separately, in the
  // order of the bytes.
  policy.maxSequence = in.byte();
  policy.maxRun = in.byte();
  policy.singleSignOn = in.byte() == kTrue;
  return policy;
}

// Must list the fields in the order in which fromBlock reads them: history is byte 9 here and byte
// 11 in a record.
Bytes PinPolicy::block() const {
  return {maxTries,
          minLength,
          maxLength,
          allowedClasses,
          cardBoolean(needsEveryClass),
          neededClasses,
          maxRepeatedCharacters,
          maxOccurrences,
          cardBoolean(allowsAdjacent),
          history,
          cardBoolean(allowsUnblock),
          maxSequence,
          maxRun,
          cardBoolean(singleSignOn)};
}

PolicyError PinPolicy::check(ByteView pin) const {
  // Comes before the all-zero test, so even a policy without rules refuses an empty PIN.
  if (pin.empty() || pin.size() < minLength) return PolicyError::kTooShort;
  // Without this exit, the empty set of allowed classes would forbid every character that has a
  // class.
  if (isAllZero(record())) return PolicyError::kNone;
  if (exceeds(pin.size(), maxLength)) return PolicyError::kTooLong;
  const PolicyError error = checkClasses(*this, pin);
  return error != PolicyError::kNone ? error : checkPatterns(*this, pin);
}

}  // namespace sim::md
