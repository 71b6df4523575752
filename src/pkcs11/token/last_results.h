// What the last card operations of the process left for later ones. Not per token.
#pragma once

#include <atomic>
#include <cstdint>

namespace vornik {

// The vendor queries of CardAcquireContext answer these.
inline constinit std::atomic<uint32_t> dwLastError = 0;
inline constinit std::atomic<uint32_t> dwLastLoginError = 0;      // as the base provider got it
inline constinit std::atomic<uint32_t> dwLastChangePinError = 0;  // likewise
inline constinit std::atomic<uint32_t> dwLastPinInfoId = 1;

// The PIN id that the next login, change or unblock of "user" is for; 0 for none.
inline constinit std::atomic<uint32_t> pinToProcess = 0;

}  // namespace vornik
