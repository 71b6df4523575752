// The key specs of the minidriver interface: what a key is for and, for an elliptic-curve key, its curve.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vornik {

// A card may hold other values.
enum KeySpec : uint8_t {
  kSpecNone = 0,
  kSpecRsaExchange = 1,   // AT_KEYEXCHANGE
  kSpecRsaSignature = 2,  // AT_SIGNATURE
  kSpecEcdsaP256 = 3,
  kSpecEcdsaP384 = 4,
  kSpecEcdsaP521 = 5,
  kSpecEcdhP256 = 6,
  kSpecEcdhP384 = 7,
  kSpecEcdhP521 = 8,
  kSpecAny = 255,  // either half of a container in a query, both in a write
};

// As MD cards store it: one bit for signing, one more for deciphering and agreement.
enum KeyUsage : uint8_t {
  kUsageSignature = 1,
  kUsageExchange = 3,
};

// Every other spec belongs to the exchange half of a container.
constexpr bool isSignatureSpec(KeySpec spec) { return spec >= kSpecRsaSignature && spec <= kSpecEcdsaP521; }
constexpr bool isRsaSpec(KeySpec spec) { return spec == kSpecRsaExchange || spec == kSpecRsaSignature; }
constexpr KeyUsage usageOfSpec(KeySpec spec) { return isSignatureSpec(spec) ? kUsageSignature : kUsageExchange; }

// kSpecNone for a curve of another size.
constexpr KeySpec osr_keySpecFor(KeyUsage usage, bool isEc, size_t bits) {
  const bool exchange = usage == kUsageExchange;
  if (!isEc) return exchange ? kSpecRsaExchange : kSpecRsaSignature;
  if (bits == 256) return exchange ? kSpecEcdhP256 : kSpecEcdsaP256;
  if (bits == 384) return exchange ? kSpecEcdhP384 : kSpecEcdsaP384;
  if (bits == 521) return exchange ? kSpecEcdhP521 : kSpecEcdsaP521;
  return kSpecNone;
}

}  // namespace vornik
