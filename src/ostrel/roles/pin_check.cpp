/*
 * Checks a PIN against a policy and returns the broken rules as bits, with a score if the caller
 * wants one. The policy is first normalized in a private copy, because the checks count on classes
 * and limits that do not contradict each other. Then length, character classes, runs and
 * occurrences are judged apart, and their bits are joined. A second entry point asks whether a
 * policy would let a derived PIN through. The PIN is judged byte by byte, so a character that
 * takes two bytes in UTF-8 counts as two.
 */
#include "ostrel/roles/pin_check.h"

#include "ostrel/roles/role_trace.h"

namespace vornik {
namespace {

// Ties a class to the rule broken when it appears unasked and the rule broken when it is absent
// though required.
struct CharacterClass {
  uint8_t bit;
  uint32_t forbidden;
  uint32_t missing;
};

// Letters have no forbidden rule of their own: where only upper case is allowed, an 'A' also
// carries the letters bit, which must not count against it. The rows for the two cases report what
// is forbidden.
constexpr CharacterClass kClasses[] = {
    {kCharsetDigits, VKCKF_PIN_FORBIDDEN_NUMBERS, VKCKF_PIN_ENFORCE_NUMBERS},
    {kCharsetUpperCase, VKCKF_PIN_FORBIDDEN_UPPER_CASE, VKCKF_PIN_ENFORCE_UPPER_CASE},
    {kCharsetLowerCase, VKCKF_PIN_FORBIDDEN_LOWER_CASE, VKCKF_PIN_ENFORCE_LOWER_CASE},
    {kCharsetSpecial, VKCKF_PIN_FORBIDDEN_NON_ALPHANUMERIC, VKCKF_PIN_ENFORCE_NON_ALPHANUMERIC},
    {kCharsetNonAscii, VKCKF_PIN_FORBIDDEN_NONASCII, VKCKF_PIN_ENFORCE_NONASCII},
    {kCharsetLetters, 0, kPinRuleEnforceLetters},
};

constexpr uint8_t kBothCases = kCharsetUpperCase | kCharsetLowerCase;
constexpr uint8_t kAllButLetters = kCharsetDigits | kCharsetSpecial | kCharsetNonAscii;

constexpr int kFullQuality = 100;
constexpr int kPointsPerRule = 5;

// Control characters belong to none.
constexpr uint8_t classesOf(uint8_t byte) {
  if (byte >= '0' && byte <= '9') return kCharsetDigits;
  if (byte >= 'A' && byte <= 'Z') return kCharsetUpperCase | kCharsetLetters;
  if (byte >= 'a' && byte <= 'z') return kCharsetLowerCase | kCharsetLetters;
  if (byte >= 0x80) return kCharsetNonAscii;
  return byte >= ' ' ? kCharsetSpecial : 0;
}

void tracePolicy(const PIN_POLICY& policy) {
  kTrace.dec("maxTry", policy.maxTry).dec("minLen", policy.minLen).dec("maxLen", policy.maxLen);
  kTrace.hex("charset", policy.charset).flag("oneOfEachCharset", policy.oneOfEachCharset);
  kTrace.hex("mandatoryCharset", policy.mandatoryCharset);
  kTrace.dec("complexity1", policy.complexity1).dec("complexity2", policy.complexity2);
  kTrace.flag("isAdjacentAllowed", policy.isAdjacentAllowed).dec("maxSequence", policy.maxSequence);
  kTrace.dec("maxAdjacent", policy.maxAdjacent).dec("historyNb", policy.historyNb);
  kTrace.flag("isUnblock", policy.isUnblock).flag("isSSO", policy.isSSO);
}

// The letters class replaces the two cases, so that "one of each" asks for a letter and not for
// one of either case. Mandatory classes that are no longer in the set are dropped, as no PIN could
// satisfy both rules. Digits, letters and both cases become digits and letters, and a mandatory
// upper case vanishes.
void normalizeCharset(PIN_POLICY& policy) {
  if (policy.charset & kCharsetLetters) policy.charset &= ~kBothCases;
  policy.mandatoryCharset &= policy.charset;
}

// No run can be longer than a character may occur.
void normalizeRuns(PIN_POLICY& policy) {
  // A zero means no limit; checkRuns enforces the ban by isAdjacentAllowed. Otherwise, with
  // complexity2 at 3, a maxAdjacent of 0 or 5 becomes 3.
  if (!policy.isAdjacentAllowed) {
    policy.maxAdjacent = 0;
  } else if (policy.complexity2 != 0 && (policy.maxAdjacent == 0 || policy.maxAdjacent > policy.complexity2)) {
    policy.maxAdjacent = policy.complexity2;
  }
}

uint8_t requiredClasses(const PIN_POLICY& policy) {
  return policy.oneOfEachCharset ? policy.charset : policy.mandatoryCharset;
}

// A limit of 0 is no limit.
bool exceeds(size_t value, uint8_t limit) { return limit != 0 && value > limit; }

uint32_t checkLength(const PIN_POLICY& policy, size_t length) {
  // An empty PIN breaks no length rule. Otherwise both ends are included: with 4 and 8, lengths 3
  // and 9 are broken.
  if (length == 0) return 0;
  return (length < policy.minLen ? VKCKF_PIN_MIN_LEN : 0) | (exceeds(length, policy.maxLen) ? VKCKF_PIN_MAX_LEN : 0);
}

uint32_t checkClasses(const PIN_POLICY& policy, ByteView pin) {
  uint8_t present = 0;
  for (const uint8_t byte : pin) present |= classesOf(byte);
  // normalizeCharset took the two cases out, so they are put back here; without that, each letter
  // would count as forbidden.
  const uint8_t allowed = policy.charset & kCharsetLetters ? policy.charset | kBothCases : policy.charset;

  uint32_t broken = 0;
  for (const CharacterClass& characters : kClasses) {
    if (characters.bit & present & ~allowed) broken |= characters.forbidden;
    if (characters.bit & requiredClasses(policy) & ~present) broken |= characters.missing;
  }
  return broken;
}

// The most times in a row that a character is `step` above the one before it.
size_t longestRun(ByteView pin, int step) {
  // Counts steps between neighbours, not characters: "aaa" gives 2 for step 0, and "1234" gives 3
  // for step +1. A PIN of one byte or none gives 0.
  size_t longest = 0;
  for (size_t run = 0, i = 1; i < pin.size(); ++i) {
    run = pin[i] - pin[i - 1] == step ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

uint32_t checkRuns(const PIN_POLICY& policy, ByteView pin) {
  uint32_t broken = 0;
  const size_t repeats = longestRun(pin, 0);
  if (repeats > 0 && (!policy.isAdjacentAllowed || policy.maxAdjacent == 1)) broken |= VKCKF_PIN_MAX_REPEATED;
  // maxAdjacent counts characters, hence the one added: "aaab" has 2 repeats, a run of 3, and
  // breaks a limit of 2.
  if (exceeds(repeats + 1, policy.maxAdjacent)) broken |= kPinRuleMaxAdjacent;
  if (exceeds(std::max(longestRun(pin, +1), longestRun(pin, -1)), policy.maxSequence)) broken |= kPinRuleMaxSequence;
  return broken;
}

uint32_t checkOccurrences(const PIN_POLICY& policy, ByteView pin) {
  Wiped<std::array<size_t, UINT8_MAX + 1>> occurrences;  // it tells what the PIN is made of
  for (const uint8_t byte : pin) ++occurrences[byte];
  // complexity1 limits how many different bytes occur more than once, complexity2 how often a
  // single one may occur. "112213" has two repeated bytes and a highest count of 3.
  const size_t repeated = std::ranges::count_if(occurrences, [](size_t count) { return count > 1; });
  return (exceeds(repeated, policy.complexity1) ? kPinRuleComplexity1 : 0) |
         (exceeds(std::ranges::max(occurrences), policy.complexity2) ? kPinRuleComplexity2 : 0);
}

// Each rule that the policy has is worth its points, and the length earns the rest.
int earnedQuality(const PIN_POLICY& policy, size_t length) {
  // This also keeps the division below from a zero minLen.
  if (policy.minLen == 0 || length == 0) return 0;
  int rules = (policy.complexity1 != 0) + (policy.complexity2 != 0) + (policy.maxSequence != 0) +
              (!policy.isAdjacentAllowed || policy.maxAdjacent != 0);
  for (const CharacterClass& characters : kClasses) rules += (requiredClasses(policy) & characters.bit) != 0;
  // With 3 rules, the base is 15. At a minLen of 8, a PIN of 4 earns 15 + 85 * 4 / 8 = 57, and one
  // of 8 or more earns 100.
  const int base = rules * kPointsPerRule;
  return base + (kFullQuality - base) * static_cast<int>(std::min<size_t>(length, policy.minLen)) / policy.minLen;
}

// The two bits for repeated neighbours cost points once, as do the two of a class. Broken length
// rules cost nothing here; a short PIN has already earned less.
int lostQuality(uint32_t broken) {
  constexpr uint32_t kRules[] = {kPinRuleComplexity1, kPinRuleComplexity2, kPinRuleMaxSequence,
                                 kPinRuleMaxAdjacent | VKCKF_PIN_MAX_REPEATED};
  int rules = 0;
  for (const uint32_t rule : kRules) rules += (broken & rule) != 0;
  for (const CharacterClass& characters : kClasses) {
    rules += (broken & (characters.forbidden | characters.missing)) != 0;
  }
  return rules * kPointsPerRule;
}

// Null when there is none.
const char* ruleAgainstDerivedPins(const PIN_POLICY& policy) {
  // What a derived PIN contains is left to chance, so a rule on its content could refuse it. The
  // first obstacle found is the one named.
  if (policy.maxLen < kDerivedPinLength) return "Decreased maxLen";
  // Expects a normalized charset, in which letters and separate cases do not stand side by side.
  if (policy.charset != (kAllButLetters | kBothCases) && policy.charset != (kAllButLetters | kCharsetLetters)) {
    return "Missing allowed charset";
  }
  if (policy.mandatoryCharset != 0) return "Redundant mandatory charset";
  if (!policy.isAdjacentAllowed || policy.maxAdjacent == 1) return "Adjacent not allowed";
  if (policy.oneOfEachCharset) return "Redundant oneOfEachCharset defined";
  if (policy.complexity1 != 0) return "Redundant complexity1 defined";
  if (policy.complexity2 != 0) return "Redundant complexity2 defined";
  if (policy.maxSequence != 0) return "Redundant maxSequence defined";
  if (policy.maxAdjacent != 0) return "Redundant maxAdjacent defined";
  return nullptr;
}

}  // namespace

uint32_t osr_checkPP(PIN_POLICY policy, ByteView pin, int* quality) {
  const TraceScope trace(kPolicyModule);
  trace.secret("pin", pin);
  return trace.run([&]() -> uint32_t {
    if (policy == PIN_POLICY{}) {
      trace.message("Empty policy, skip the check");
      return 0;
    }
    // Traced before normalizing, so that the trace shows the policy as it was passed in.
    tracePolicy(policy);
    trace.message("osr_checkPP");

    normalizeCharset(policy);
    normalizeRuns(policy);
    const uint32_t broken = checkLength(policy, pin.size()) | checkClasses(policy, pin) | checkRuns(policy, pin) |
                            checkOccurrences(policy, pin);
    if (quality) {
      // Scores above 95 are rounded up to 100. A full score less one broken rule is exactly 95 and
      // stays there.
      const int score = earnedQuality(policy, pin.size()) - lostQuality(broken);
      *quality = score > kFullQuality - kPointsPerRule ? kFullQuality : score;
      trace.dec("*pValue", *quality);
    }
    trace.hex("*pStatus", broken);
    return broken;
  });
}

Status osr_checkMinPP(PIN_POLICY policy) {
  return TraceScope(kPolicyModule).run([&] {
    normalizeCharset(policy);
    const char* const rule = ruleAgainstDerivedPins(policy);
    return rule ? refuse(kErrInvalidData, rule) : kOk;
  });
}

}  // namespace vornik
