/*
 * Runs the PIN policy check over tables of examples, each built from one lenient policy with a few
 * fields altered. The first table pairs a PIN that just passes with one that just fails and fixes
 * the exact bits reported; the second fixes the quality score. The last test asks which policies
 * accept a derived PIN whatever its characters turn out to be.
 */
#include "ostrel/roles/pin_check.h"

#include <gtest/gtest.h>

namespace vornik {
namespace {

constexpr uint8_t kAnyClass = 0x1F;
constexpr PIN_POLICY kLenient{.minLen = 4, .maxLen = 16, .charset = kAnyClass, .isAdjacentAllowed = true};

template <class Change>
PIN_POLICY lenientBut(Change change) {
  PIN_POLICY policy = kLenient;
  change(policy);
  return policy;
}
// The lambda captures nothing, so the changes cannot use local variables. Several changes are
// parted by semicolons, because a bare comma would split the macro's argument.
#define BUT(changes) lenientBut([](PIN_POLICY& p) { changes; })

// Masks are compared whole, so an extra bit fails like a missing one. With mandatoryCharset 0x09,
// "abcd" lacks both a digit and the class of the space: 0x2000 | 0x100000 = 0x00102000. With
// maxSequence 3, 1234 passes and 54321 fails, so steps count, not characters, and downward runs
// count too.
TEST(PinCheck, NamesEachRuleAtItsLimit) {
  const struct {
    PIN_POLICY policy;
    const char* passes;
    const char* fails;
    uint32_t broken;
  } kCases[] = {
      {kLenient, "1357", "135", 0x00000001},
      {kLenient, "1234567890123456", "12345678901234567", 0x00020000},
      {BUT(p.charset = 0x1E), "abcd", "abc1", 0x00000200},
      {BUT(p.charset = 0x1D), "abcd", "abcZ", 0x00000400},
      {BUT(p.charset = 0x1B), "ABCD", "ABCz", 0x00000800},
      {BUT(p.charset = 0x17), "abc\x1F", "abc\x7F", 0x00040000},
      {BUT(p.charset = 0x0F), "abc~", "abc\x80", 0x00080000},
      {BUT(p.charset = 0x20), "aBcD", "aBc1", 0x00000200},
      {BUT(p.mandatoryCharset = 0x09), "ab1 ", "abcd", 0x00102000},
      {BUT(p.oneOfEachCharset = true), "1Aa!\xE9", "1111", 0x0030C000},
      {BUT(p.charset = 0x27; p.mandatoryCharset = 0x26), "123a", "1234", 0x00400000},
      {BUT(p.isAdjacentAllowed = false; p.maxAdjacent = 1), "1212", "1223", 0x00000100},
      {BUT(p.maxAdjacent = 1), "1212", "1223", 0x01000100},
      {BUT(p.maxAdjacent = 2), "1122", "1222", 0x01000000},
      {BUT(p.maxSequence = 3), "12341234", "9154321", 0x00800000},
      {BUT(p.complexity1 = 1), "12131", "12123", 0x02000000},
      {BUT(p.complexity2 = 2), "1213", "12131", 0x04000000},
      {BUT(p.complexity2 = 2), "1123", "1112", 0x05000000},
  };
  for (const auto& [policy, passes, fails, broken] : kCases) {
    EXPECT_EQ(osr_checkPP(policy, asBytes(passes)), 0u) << passes;
    EXPECT_EQ(osr_checkPP(policy, asBytes(fails)), broken) << fails;
  }
}

// Four of eight required characters score 50, but 29 of 30 already score 100. Two missing
// mandatory classes take an empty PIN to -10, so the score may be negative. The default policy
// leaves the caller's variable as it was.
TEST(PinCheck, ScoresLengthAndRules) {
  constexpr int kUnwritten = 1234;
  const struct {
    PIN_POLICY policy;
    const char* pin;
    int quality;
  } kCases[] = {
      {BUT(p.minLen = 8), "12345678", 100},
      {BUT(p.minLen = 8), "1234", 50},
      {BUT(p.minLen = 8; p.maxSequence = 3), "12345678", 95},
      {BUT(p.minLen = 8; p.maxSequence = 3; p.mandatoryCharset = 0x02), "1357", 50},
      {BUT(p.minLen = 30), "13572468135724681357246813572", 100},
      {BUT(p.mandatoryCharset = 0x03), "", -10},
      {PIN_POLICY{}, "1", kUnwritten},
  };
  for (const auto& [policy, pin, expected] : kCases) {
    int quality = kUnwritten;
    osr_checkPP(policy, asBytes(pin), &quality);
    EXPECT_EQ(quality, expected) << pin;
  }
}

// A limit is refused however loose it is, as the nines show.
TEST(PinCheck, KnowsWhichPoliciesTakeAnyDerivedPin) {
  EXPECT_EQ(osr_checkMinPP(kLenient), kOk);
  EXPECT_EQ(osr_checkMinPP(BUT(p.charset = 0x3F)), kOk);
  for (const PIN_POLICY& policy :
       {BUT(p.maxLen = 15), BUT(p.charset = 0x17), BUT(p.mandatoryCharset = 0x01), BUT(p.isAdjacentAllowed = false),
        BUT(p.oneOfEachCharset = true), BUT(p.complexity1 = 9), BUT(p.complexity2 = 9), BUT(p.maxSequence = 9),
        BUT(p.maxAdjacent = 9)}) {
    EXPECT_EQ(osr_checkMinPP(policy), kErrInvalidData);
  }
}

}  // namespace
}  // namespace vornik
