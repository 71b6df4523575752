/*
 * Finds which character rules a PIN breaks and returns them as a set of flags. One pass over the
 * PIN records which classes occur and the longest run of a repeated character; the checks then
 * work from that record and a table with one row for each class. The two public functions differ
 * only in the table they pass, which decides whether special characters count as one class or two.
 */
#include "pkcs11/policy/pin_characters.h"

#include <windows.h>

#include <utility>

#include "tool/base/text.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

// kSpecial covers kPunctuation and kNonAscii together. classOf never returns it; takeCensus
// derives it. kClassCount must stay last, as it sizes the array in Census.
enum CharClass { kUpper, kLower, kDigit, kSpecial, kPunctuation, kNonAscii, kClassCount };

struct Rule {
  uint32_t bit;
  const char* name;
};
// Pairs a flag with its own spelling, so that the trace shows the name of the broken rule.
#define NAMED_RULE(bit) \
  { bit, #bit }

// `state` points to the member of PinCharacterRules that governs the class. kSpecialRules and
// kNonAsciiRules share `special`, so with five classes that setting covers only what is not
// punctuation.
struct ClassRules {
  CharClass charClass;
  const char* traceName;
  uint32_t PinCharacterRules::*state;
  Rule forbidden;
  Rule enforced;
};

constexpr ClassRules kUpperRules{kUpper, "gUpper", &PinCharacterRules::upper,
                                 NAMED_RULE(VKCKF_PIN_FORBIDDEN_UPPER_CASE), NAMED_RULE(VKCKF_PIN_ENFORCE_UPPER_CASE)};
constexpr ClassRules kLowerRules{kLower, "gLower", &PinCharacterRules::lower,
                                 NAMED_RULE(VKCKF_PIN_FORBIDDEN_LOWER_CASE), NAMED_RULE(VKCKF_PIN_ENFORCE_LOWER_CASE)};
constexpr ClassRules kDigitRules{kDigit, "gNumbers", &PinCharacterRules::numbers,
                                 NAMED_RULE(VKCKF_PIN_FORBIDDEN_NUMBERS), NAMED_RULE(VKCKF_PIN_ENFORCE_NUMBERS)};
constexpr ClassRules kSpecialRules{kSpecial, "gSpecial", &PinCharacterRules::special,
                                   NAMED_RULE(VKCKF_PIN_FORBIDDEN_SPECIAL), NAMED_RULE(VKCKF_PIN_ENFORCE_SPECIAL)};
constexpr ClassRules kNonAsciiRules{kNonAscii, "gNonASCII", &PinCharacterRules::special,
                                    NAMED_RULE(VKCKF_PIN_FORBIDDEN_NONASCII), NAMED_RULE(VKCKF_PIN_ENFORCE_NONASCII)};
constexpr ClassRules kPunctuationRules{kPunctuation, "gNonAlpha", &PinCharacterRules::nonAlpha,
                                       NAMED_RULE(VKCKF_PIN_FORBIDDEN_NON_ALPHANUMERIC),
                                       NAMED_RULE(VKCKF_PIN_ENFORCE_NON_ALPHANUMERIC)};
constexpr Rule kRepeatRule = NAMED_RULE(VKCKF_PIN_MAX_REPEATED);
constexpr Rule kMixRule = NAMED_RULE(VKCKF_PIN_MIX_CHARS);
#undef NAMED_RULE

constexpr ClassRules kFourClasses[] = {kUpperRules, kLowerRules, kDigitRules, kSpecialRules};
constexpr ClassRules kFiveClasses[] = {kUpperRules, kLowerRules, kDigitRules, kNonAsciiRules, kPunctuationRules};

// Gives the finer class of a special character.
CharClass classOf(uint32_t character) {
  if (character >= 'A' && character <= 'Z') return kUpper;
  if (character >= 'a' && character <= 'z') return kLower;
  if (character >= '0' && character <= '9') return kDigit;
  if (character >= ' ' && character <= INT8_MAX) return kPunctuation;
  // Control characters, below the space, also end up here, as does é (U+00E9). Characters above
  // U+FFFF do not fit into the single wchar_t that is passed below.
  if (character <= UINT8_MAX || character > UINT16_MAX) return kNonAscii;

  const auto wide = static_cast<wchar_t>(character);
  WORD type = 0;
  GetStringTypeW(CT_CTYPE1, &wide, 1, &type);
  // Letters of other scripts count by their case: a Cyrillic capital is kUpper. One without case
  // is kNonAscii.
  if (type & C1_UPPER) return kUpper;
  return type & C1_LOWER ? kLower : kNonAscii;
}

struct Census {
  std::array<bool, kClassCount> present{};
  uint32_t longestRun = 0;
};

Census takeCensus(ByteView pin) {
  Census census;
  uint32_t previous = 0;
  uint32_t run = 0;
  for (ByteView rest = pin; utf8CharAt(rest, 0) != 0;) {
    uint32_t character = 0;
    rest = rest.subspan(utf8DecodeChar(rest, &character));
    // The exchange yields the previous character while storing the current one. For "aab" the runs
    // are 1, 2, 1, so the longest is 2. The initial 0 matches no character, since 0 ends the loop.
    run = character == std::exchange(previous, character) ? run + 1 : 1;
    census.longestRun = std::max(census.longestRun, run);
    census.present[classOf(character)] = true;
  }
  census.present[kSpecial] = census.present[kPunctuation] || census.present[kNonAscii];
  return census;
}

uint32_t report(const Rule& rule) {
  kTrace.message(rule.name);
  return rule.bit;
}

uint32_t check(ByteView pin, const PinCharacterRules& rules, std::span<const ClassRules> classes) {
  const Census census = takeCensus(pin);
  const auto has = [&](const ClassRules& row) { return census.present[row.charClass]; };

  uint32_t broken = 0;
  // With a limit of 2, "aaa" breaks the rule but "aa1aa" does not: only neighbours count.
  if (rules.maxRepeated != 0 && census.longestRun > rules.maxRepeated) {
    kTrace.dec("maxRepeated", rules.maxRepeated).dec("rep", rules.maxRepeated + 1);
    broken |= report(kRepeatRule);
  }
  // Counts the classes of the given table that occur. "a!é" has two of the four classes, but three
  // of the five, because '!' and 'é' are then separate.
  if (std::ranges::count_if(classes, has) < rules.required) {
    for (const ClassRules& row : classes) kTrace.dec(row.traceName, has(row));
    broken |= report(kMixRule);
  }
  for (const ClassRules& row : classes) {
    // A class can break its rule in one direction only, since its state is either forbidden or
    // required.
    if (rules.*row.state == kPinCharsForbidden && has(row)) broken |= report(row.forbidden);
  }
  for (const ClassRules& row : classes) {
    if (rules.*row.state == kPinCharsRequired && !has(row)) broken |= report(row.enforced);
  }
  return broken;
}

}  // namespace

uint32_t pinCheckCharClasses(ByteView pin, const PinCharacterRules& rules) { return check(pin, rules, kFourClasses); }
uint32_t pinCheckCharClassesEx(ByteView pin, const PinCharacterRules& rules) { return check(pin, rules, kFiveClasses); }

}  // namespace vornik
