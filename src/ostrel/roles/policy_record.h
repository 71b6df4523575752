// The rules for a role's PIN, and the two forms in which an MD card keeps them.
#pragma once

#include "tool/base/byte_reader.h"
#include "tool/base/byte_writer.h"

namespace vornik {

// The bits of `charset` and `mandatoryCharset`.
inline constexpr uint8_t kCharsetDigits = 0x01;
inline constexpr uint8_t kCharsetUpperCase = 0x02;
inline constexpr uint8_t kCharsetLowerCase = 0x04;
inline constexpr uint8_t kCharsetSpecial = 0x08;
inline constexpr uint8_t kCharsetNonAscii = 0x10;
inline constexpr uint8_t kCharsetLetters = 0x20;  // of either case

// A limit of 0 is no limit.
struct PIN_POLICY {
  uint8_t maxTry = 0;
  uint8_t minLen = 0;
  uint8_t maxLen = 0;
  uint8_t charset = 0;
  bool oneOfEachCharset = false;
  uint8_t mandatoryCharset = 0;
  uint8_t complexity1 = 0;  // how many different characters may occur more than once
  uint8_t complexity2 = 0;  // how often one character may occur
  bool isAdjacentAllowed = false;
  uint8_t maxSequence = 0;  // steps of +1, or of -1, in a row
  uint8_t maxAdjacent = 0;  // equal characters in a row
  uint8_t historyNb = 0;
  bool isUnblock = false;
  bool isSSO = false;  // the PIN may be kept for single logon

  bool operator==(const PIN_POLICY&) const = default;
};

// On every card, the two complexities, `maxSequence` and `maxAdjacent` have a value of their own for "no limit".
inline constexpr uint8_t kCardNoLimit = 0xFF;
constexpr uint8_t limitFromCard(uint8_t limit) { return limit == kCardNoLimit ? 0 : limit; }
constexpr uint8_t limitToCard(uint8_t limit) { return limit == 0 ? kCardNoLimit : limit; }

// A record of the policy file. Where equal neighbours are not allowed, `maxAdjacent` reads as 1.
inline constexpr size_t kPolicyRecordSize = 14;
PIN_POLICY readPolicyRecord(ByteReader& in);
void writePolicyRecord(const PIN_POLICY& policy, ByteWriter& out);

// The copy that a plus card enforces, as a part of its PIN information.
struct PIN_POLICY_BLOCK {
  PIN_POLICY policy;
  ByteArray<2> carriedBefore{};
  uint8_t mustChange = 0;  // as the card has it, see isMustChange
  ByteArray<3> carriedAfter{};

  bool isMustChange() const;
  void setMustChange(bool value);
};

inline constexpr size_t kPolicyBlockSize = 20;
PIN_POLICY_BLOCK readPolicyBlock(ByteReader& in);
void writePolicyBlock(const PIN_POLICY_BLOCK& block, ByteWriter& out);

}  // namespace vornik
