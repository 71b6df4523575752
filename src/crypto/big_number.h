// Natural numbers for raw RSA. None of this runs in constant time.
#pragma once

#include <optional>

#include "tool/base/bytes.h"

namespace vornik {

// Least significant digit first. An operand may have any count of digits; those that it lacks are zero.
using Digits = std::span<uint32_t>;
using DigitView = std::span<const uint32_t>;

inline constexpr size_t kBigNumberDigits = 129;
using BIG_NUMBER = Wiped<std::array<uint32_t, kBigNumberDigits>>;
using BigProduct = Wiped<std::array<uint32_t, 2 * kBigNumberDigits>>;

// From and to big-endian bytes, right-aligned. What does not fit is dropped.
BIG_NUMBER bigFromBytes(ByteView bytes);
void bigToBytes(DigitView number, MutableBytes bytes);

// Without the zero digits at the top.
DigitView bigSignificant(DigitView number);
inline bool bigIsZero(DigitView number) { return bigSignificant(number).empty(); }
// Negative, zero or positive as `a` is less than, equal to or greater than `b`.
int bigCompare(DigitView a, DigitView b);

// In place, over the digits of `number`. They give the carry, the borrow, or the bits shifted out (fewer than 32).
uint32_t bigAdd(Digits number, DigitView addend);
uint32_t bigSubtract(Digits number, DigitView subtrahend);
uint32_t bigShiftLeft(Digits number, unsigned bits);
uint32_t bigShiftRight(Digits number, unsigned bits);

// The factors fit a BIG_NUMBER.
BigProduct bigMultiply(DigitView a, DigitView b);

struct BigDivision {
  BigProduct quotient;
  BIG_NUMBER remainder;
};

// The dividend fits a BigProduct. A divisor or a modulus of zero is the caller's mistake.
BigDivision bigDivide(DigitView dividend, const BIG_NUMBER& divisor);
BIG_NUMBER bigMod(DigitView number, const BIG_NUMBER& modulus);
BIG_NUMBER bigModMultiply(const BIG_NUMBER& a, const BIG_NUMBER& b, const BIG_NUMBER& modulus);
BIG_NUMBER bigModExp(const BIG_NUMBER& base, DigitView exponent, const BIG_NUMBER& modulus);
// Nothing when the two have a common factor.
std::optional<BIG_NUMBER> bigModInverse(const BIG_NUMBER& number, const BIG_NUMBER& modulus);

inline constexpr std::array<uint32_t, 1> kBigOne{1};

}  // namespace vornik
