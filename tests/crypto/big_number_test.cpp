#include "crypto/big_number.h"

#include "sim/common/libcrypto.h"
#include "tests/crypto/fixture.h"

namespace vornik {
namespace {

using sim::libcrypto::Number;

std::string hexOf(const Number& number) {
  char* const digits = BN_bn2hex(number.get());
  const std::string text = digits;
  OPENSSL_free(digits);
  return text;
}

Number theirs(DigitView number) {
  Bytes bytes(number.size_bytes());
  bigToBytes(number, bytes);
  return sim::libcrypto::toNumber(bytes);
}

std::string hexOf(DigitView number) { return hexOf(theirs(number)); }

class BigNumberTest : public testing::Test {
 protected:
  // Mostly digits at the edges of their range: those make carries run and quotient estimates miss.
  BIG_NUMBER draw(size_t maxDigits) {
    constexpr uint32_t kEdges[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF};
    BIG_NUMBER number = bigFromBytes(random_.bytes(4 * random_.below(maxDigits + 1)));
    for (uint32_t& digit : number) {
      if (digit != 0 && random_.below(4) != 0) digit = kEdges[random_.below(std::size(kEdges))];
    }
    return number;
  }

  BIG_NUMBER drawNonZero(size_t maxDigits) {
    const BIG_NUMBER number = draw(maxDigits);
    return bigIsZero(number) ? drawNonZero(maxDigits) : number;
  }

  Seeded random_;
  const sim::libcrypto::NumberContext pool_{BN_CTX_new()};
  const Number expected_{BN_new()};
  const Number expectedRest_{BN_new()};
};

TEST_F(BigNumberTest, SumsShiftsAndProductsAgreeWithLibcrypto) {
  for (int round = 0; round < 500; ++round) {
    const BIG_NUMBER a = draw(kBigNumberDigits - 1), b = draw(kBigNumberDigits - 1);
    const int order = BN_cmp(theirs(a).get(), theirs(b).get());
    ASSERT_EQ(bigCompare(a, b), order);

    BIG_NUMBER number = a;
    ASSERT_EQ(bigAdd(number, b), 0U);
    BN_add(expected_.get(), theirs(a).get(), theirs(b).get());
    ASSERT_EQ(hexOf(number), hexOf(expected_));
    ASSERT_EQ(bigSubtract(number, b), 0U);
    ASSERT_EQ(number, a);

    const unsigned bits = round % 32;
    ASSERT_EQ(bigShiftLeft(number, bits), 0U);
    BN_lshift(expected_.get(), theirs(a).get(), bits);
    ASSERT_EQ(hexOf(number), hexOf(expected_));
    ASSERT_EQ(bigShiftRight(number, bits), 0U);
    ASSERT_EQ(number, a);
    ASSERT_EQ(bigSubtract(number, b), order < 0 ? 1U : 0U);

    BN_mul(expected_.get(), theirs(a).get(), theirs(b).get(), pool_.get());
    ASSERT_EQ(hexOf(bigMultiply(a, b)), hexOf(expected_));
  }
}

TEST_F(BigNumberTest, DivisionAgreesWithLibcrypto) {
  for (int round = 0; round < 5000; ++round) {
    const size_t digits = round % 10 == 0 ? kBigNumberDigits : 4;
    const BigProduct dividend = bigMultiply(draw(digits), draw(digits));
    const BIG_NUMBER divisor = drawNonZero(digits);
    BN_div(expected_.get(), expectedRest_.get(), theirs(dividend).get(), theirs(divisor).get(), pool_.get());
    const BigDivision result = bigDivide(dividend, divisor);
    ASSERT_EQ(hexOf(result.quotient), hexOf(expected_)) << hexOf(dividend) << " / " << hexOf(divisor);
    ASSERT_EQ(hexOf(result.remainder), hexOf(expectedRest_));
  }
}

TEST_F(BigNumberTest, PowersAndInversesAgreeWithLibcrypto) {
  for (int round = 0; round < 300; ++round) {
    const size_t digits = round % 30 == 0 ? kBigNumberDigits : 6;
    const BIG_NUMBER base = draw(digits), exponent = draw(3), modulus = drawNonZero(digits);
    if (bigCompare(modulus, kBigOne) == 0) continue;
    SCOPED_TRACE(hexOf(base) + " modulo " + hexOf(modulus));
    BN_mod_exp(expected_.get(), theirs(base).get(), theirs(exponent).get(), theirs(modulus).get(), pool_.get());
    ASSERT_EQ(hexOf(bigModExp(base, exponent, modulus)), hexOf(expected_));

    const bool exists = BN_mod_inverse(expected_.get(), theirs(base).get(), theirs(modulus).get(), pool_.get());
    const std::optional<BIG_NUMBER> inverse = bigModInverse(base, modulus);
    ASSERT_EQ(inverse ? hexOf(*inverse) : "none", exists ? hexOf(expected_) : "none");
  }
}

}  // namespace
}  // namespace vornik
