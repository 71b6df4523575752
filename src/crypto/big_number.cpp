#include "crypto/big_number.h"

#include <bit>
#include <utility>

#include "crypto/context.h"
#include "tool/base/assertion.h"

namespace vornik {
namespace {

constexpr unsigned kDigitBits = 32;
constexpr size_t kDigitBytes = sizeof(uint32_t);
constexpr unsigned kWindowBits = 2;
constexpr uint32_t kWindowMask = (1U << kWindowBits) - 1;

constexpr uint32_t low(uint64_t wide) { return static_cast<uint32_t>(wide); }
constexpr uint32_t high(uint64_t wide) { return static_cast<uint32_t>(wide >> kDigitBits); }
constexpr uint64_t join(uint32_t highDigit, uint32_t lowDigit) { return uint64_t{highDigit} << kDigitBits | lowDigit; }

uint32_t digitAt(DigitView number, size_t index) { return index < number.size() ? number[index] : 0; }

// Subtracts `factor` times `divisor` from `part`, which has one digit more. True when that goes below zero.
bool subtractMultiple(Digits part, DigitView divisor, uint32_t factor) {
  uint32_t borrow = 0;
  for (size_t i = 0; i < part.size(); ++i) {
    const uint64_t taken = uint64_t{digitAt(divisor, i)} * factor + borrow;
    borrow = high(taken) + (part[i] < low(taken) ? 1 : 0);
    part[i] -= low(taken);
  }
  return borrow != 0;
}

// One step of long division: leaves the remainder in `part` and gives the digit of the quotient. Since the divisor's
// top bit is set, the estimate from the top digits is at most two too high.
uint32_t divideStep(Digits part, DigitView divisor) {
  const uint64_t top = join(part.back(), part[part.size() - 2]);
  uint32_t digit = low(std::min<uint64_t>(top / divisor.back(), UINT32_MAX));
  for (bool negative = subtractMultiple(part, divisor, digit); negative; --digit) negative = bigAdd(part, divisor) == 0;
  return digit;
}

}  // namespace

BIG_NUMBER bigFromBytes(ByteView bytes) {
  BIG_NUMBER number;
  for (size_t i = 0; i < std::min(bytes.size(), number.size() * kDigitBytes); ++i) {
    number[i / kDigitBytes] |= uint32_t{bytes[bytes.size() - 1 - i]} << 8 * (i % kDigitBytes);
  }
  return number;
}

void bigToBytes(DigitView number, MutableBytes bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[bytes.size() - 1 - i] = static_cast<uint8_t>(digitAt(number, i / kDigitBytes) >> 8 * (i % kDigitBytes));
  }
}

DigitView bigSignificant(DigitView number) {
  size_t count = number.size();
  while (count > 0 && number[count - 1] == 0) --count;
  return number.first(count);
}

int bigCompare(DigitView a, DigitView b) {
  for (size_t i = std::max(a.size(), b.size()); i-- > 0;) {
    if (digitAt(a, i) != digitAt(b, i)) return digitAt(a, i) < digitAt(b, i) ? -1 : 1;
  }
  return 0;
}

uint32_t bigAdd(Digits number, DigitView addend) {
  uint32_t carry = 0;
  for (size_t i = 0; i < number.size(); ++i) {
    const uint64_t sum = uint64_t{number[i]} + digitAt(addend, i) + carry;
    number[i] = low(sum);
    carry = high(sum);
  }
  return carry;
}

uint32_t bigSubtract(Digits number, DigitView subtrahend) { return subtractMultiple(number, subtrahend, 1) ? 1 : 0; }

uint32_t bigShiftLeft(Digits number, unsigned bits) {
  uint32_t carry = 0;
  for (uint32_t& digit : number) {
    const uint64_t shifted = uint64_t{digit} << bits;
    digit = low(shifted) | std::exchange(carry, high(shifted));
  }
  return carry;
}

uint32_t bigShiftRight(Digits number, unsigned bits) {
  uint32_t carry = 0;
  for (size_t i = number.size(); i-- > 0;) {
    const uint64_t shifted = join(number[i], 0) >> bits;
    number[i] = high(shifted) | std::exchange(carry, low(shifted));
  }
  return carry;
}

BigProduct bigMultiply(DigitView a, DigitView b) {
  a = bigSignificant(a);
  b = bigSignificant(b);
  BigProduct product;
  for (size_t i = 0; i < a.size(); ++i) {
    uint32_t carry = 0;
    for (size_t j = 0; j < b.size(); ++j) {
      const uint64_t sum = uint64_t{a[i]} * b[j] + product[i + j] + carry;
      product[i + j] = low(sum);
      carry = high(sum);
    }
    product[i + b.size()] = carry;
  }
  return product;
}

BigDivision bigDivide(DigitView dividend, const BIG_NUMBER& divisor) {
  dividend = bigSignificant(dividend);
  const size_t width = bigSignificant(divisor).size();
  coreAssert(width > 0, kCryptoSource, "divisor!=0");

  const auto shift = static_cast<unsigned>(std::countl_zero(divisor[width - 1]));
  BIG_NUMBER normalised = divisor;
  bigShiftLeft(normalised, shift);
  Wiped<std::array<uint32_t, 2 * kBigNumberDigits + 1>> storage;
  const Digits rest = Digits(storage).first(std::max(dividend.size(), width) + 1);
  std::ranges::copy(dividend, rest.begin());
  bigShiftLeft(rest, shift);

  BigDivision result;
  for (size_t i = rest.size() - width; i-- > 0;) {
    result.quotient[i] = divideStep(rest.subspan(i, width + 1), DigitView(normalised).first(width));
  }
  bigShiftRight(rest, shift);
  std::ranges::copy(rest.first(width), result.remainder.begin());
  return result;
}

BIG_NUMBER bigMod(DigitView number, const BIG_NUMBER& modulus) { return bigDivide(number, modulus).remainder; }

BIG_NUMBER bigModMultiply(const BIG_NUMBER& a, const BIG_NUMBER& b, const BIG_NUMBER& modulus) {
  return bigMod(bigMultiply(a, b), modulus);
}

BIG_NUMBER bigModExp(const BIG_NUMBER& base, DigitView exponent, const BIG_NUMBER& modulus) {
  std::array<BIG_NUMBER, kWindowMask + 1> powers;
  powers[0] = bigMod(kBigOne, modulus);
  for (size_t i = 1; i < powers.size(); ++i) powers[i] = bigModMultiply(powers[i - 1], base, modulus);

  BIG_NUMBER result = powers[0];
  for (size_t bit = bigSignificant(exponent).size() * kDigitBits; bit > 0;) {
    bit -= kWindowBits;
    for (unsigned i = 0; i < kWindowBits; ++i) result = bigModMultiply(result, result, modulus);
    result = bigModMultiply(result, powers[exponent[bit / kDigitBits] >> bit % kDigitBits & kWindowMask], modulus);
  }
  return result;
}

// Extended Euclid. The cofactors alternate in sign, so their magnitudes are kept, and those never pass the modulus.
std::optional<BIG_NUMBER> bigModInverse(const BIG_NUMBER& number, const BIG_NUMBER& modulus) {
  BIG_NUMBER dividend = bigMod(number, modulus);
  BIG_NUMBER divisor = modulus;
  BIG_NUMBER cofactor = bigMod(kBigOne, modulus);
  BIG_NUMBER nextCofactor;
  bool negative = false;
  while (!bigIsZero(divisor)) {
    const BigDivision step = bigDivide(dividend, divisor);
    bigAdd(cofactor, bigMultiply(step.quotient, nextCofactor));
    std::swap(cofactor, nextCofactor);
    dividend = std::exchange(divisor, step.remainder);
    negative = !negative;
  }
  if (bigCompare(dividend, kBigOne) != 0) return std::nullopt;
  if (!negative) return cofactor;
  BIG_NUMBER inverse = modulus;
  bigSubtract(inverse, cofactor);
  return bigMod(inverse, modulus);
}

}  // namespace vornik
