// What the tests of host cryptography share.
#pragma once

#include <gtest/gtest.h>

#include <random>

#include "sim/common/bytes.h"
#include "tests/support/sandbox.h"
#include "tool/base/bytes.h"

namespace vornik {

using sim::Bytes;
using sim::fromHex;

inline Bytes copyOf(ByteView bytes) { return {bytes.begin(), bytes.end()}; }

// The same inputs on every run.
class Seeded {
 public:
  size_t below(size_t bound) { return engine_() % bound; }
  Bytes bytes(size_t count) {
    Bytes drawn(count);
    for (uint8_t& byte : drawn) byte = static_cast<uint8_t>(engine_());
    return drawn;
  }

 private:
  std::mt19937 engine_;
};

// The registry of the attached library.
const support::Sandbox& sandbox();

enum class BackEnd { kCng, kCryptoApi };

// Runs a test with CNG, and again as if bcrypt.dll were missing.
class BackEndTest : public testing::TestWithParam<BackEnd> {
 protected:
  void SetUp() override;
  void TearDown() override;

  Seeded random_;
};

inline std::string backEndName(const testing::TestParamInfo<BackEnd>& info) {
  return info.param == BackEnd::kCng ? "Cng" : "CryptoApi";
}

#define FOR_BACK_ENDS(Suite) \
  INSTANTIATE_TEST_SUITE_P(, Suite, testing::Values(BackEnd::kCng, BackEnd::kCryptoApi), backEndName)

}  // namespace vornik
