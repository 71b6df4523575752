#include "sim/readers/wire.h"

#include <windows.h>

#include <chrono>

namespace sim {
namespace {

using namespace std::chrono_literals;

constexpr double kBitsPerByte = 10;  // with its start and stop bits

// Sleep comes back late by up to about this much, so the last stretch is waited out awake.
constexpr auto kSleepSlack = 2ms;

std::chrono::duration<double> now() {
  LARGE_INTEGER count{};
  LARGE_INTEGER frequency{};
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return std::chrono::duration<double>(static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart));
}

}  // namespace

void waitForWire(size_t bytes, uint32_t bitsPerSecond) {
  const std::chrono::duration<double> duration(static_cast<double>(bytes) * kBitsPerByte / bitsPerSecond);
  const auto end = now() + duration;
  if (duration > kSleepSlack) Sleep(static_cast<DWORD>((duration - kSleepSlack) / 1ms));
  while (now() < end) YieldProcessor();
}

}  // namespace sim
