// What a token can do with keys of one type.
#pragma once

#include <cstdint>

namespace vornik {

// The mechanisms that the card itself carries out.
inline constexpr uint32_t kHwPkcs1 = 0x0100;
inline constexpr uint32_t kHwOaep = 0x0200;
inline constexpr uint32_t kHwPss = 0x0400;
inline constexpr uint32_t kHwRsaRaw = 0x1000;
inline constexpr uint32_t kHwPkcs1Padding = 0x2000;
inline constexpr uint32_t kHwEcdsa = 0x4000;
inline constexpr uint32_t kHwEcdh = 0x8000;

// Sizes are bits for RSA, elliptic-curve, generic secret and RC4 keys, and bytes for the others.
struct KEY_SIZE_INFO {
  uint32_t keyType = 0;  // CKK_...
  uint32_t minimum = 0;
  uint32_t increment = 0;
  uint32_t maximum = 0;
  bool onCard = false;  // keys are generated on the card
  uint32_t hwSign = 0;
  uint32_t hwDecrypt = 0;
  uint32_t hwDerive = 0;
  bool noRsaRaw = false;
};

}  // namespace vornik
