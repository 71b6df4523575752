// What an engine tells about the format and the certification of its token.
#pragma once

#include <cstdint>

namespace vornik {

// The members without a name of their own are called by their position in the record that the suite's tools read.
struct TOKEN_INFO_RECORD {
  uint32_t format = 0;
  uint8_t fips = 0;
  uint16_t word6 = 0;
  bool tokenInfoFlag = false;
  uint16_t word12 = 0;
  uint8_t byte14 = 0;
  uint8_t byte17 = 0;
  uint8_t commonCriteria = 0;
  uint8_t byte19 = 0;
  uint8_t byte20 = 0;
};

// `fips` and `commonCriteria` of a token that has the certification.
inline constexpr uint8_t kTokenCertified = 2;

}  // namespace vornik
