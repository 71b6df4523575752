// Reports how long a card took to the suite's performance-counter library. Without that library nothing happens.
#pragma once

#include "pkcs11/token/token.h"
#include "tool/pcsc/apdu.h"

namespace vornik {

// The operations that are not single commands.
inline constexpr uint32_t kPerfImportKeyPair = 0x10;
inline constexpr uint32_t kPerfDecrypt = 0x200;
inline constexpr uint32_t kPerfSign = 0x800;
inline constexpr uint32_t kPerfGenerateKeyPair = 0x10000;
inline constexpr uint32_t kPerfDerive = 0x80000;
inline constexpr uint32_t kPerfOpenChannel = 0x80000001;
inline constexpr uint32_t kPerfStart = 0x80FF0000;

struct PerfEvent {
  uint32_t operation = 0;
  uint32_t mechanism = 0;
  uint32_t keyType = 0;
  uint32_t detail = 0;  // a key's size in bits, or a flag of a command
};

// What the library's "PerformanceCounter" entry is called with.
using PerfCallback = void (*)(uint32_t operation, uint32_t mechanism, uint32_t keyType, uint32_t detail,
                              uint32_t elapsedMs, const CardVersion* version, const PerfIdentity* identity,
                              int32_t secureMessaging);

// After a card dialogue: takes up the library's entry, and reports the start once for each card.
void osr_perfStart(TOKEN_CONTEXT& token);

// `startMs` is a reading of toolTickMs. Fails only when the card's identity could not be collected.
Status osr_perfReport(TOKEN_CONTEXT& token, const PerfEvent& event, int64_t startMs);

// For a command that was answered with 9000.
void osr_apduPerfHook(TOKEN_CONTEXT& token, const APDU& command, int64_t startMs);

}  // namespace vornik
