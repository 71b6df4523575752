#include "tool/base/rand.h"

#include <atomic>

namespace vornik {
namespace {

constexpr uint32_t kMultiplier = 214013;
constexpr uint32_t kIncrement = 2531011;
constexpr uint32_t kResultMask = 0x7FFF;

constinit std::atomic<uint32_t> seed = 0;

}  // namespace

uint32_t toolRand() {
  const uint32_t next = seed * kMultiplier + kIncrement;
  seed = next;
  return next >> 16 & kResultMask;
}

}  // namespace vornik
