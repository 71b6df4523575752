// The class and instruction bytes of an MD card, and the conventions that all its commands share.
#pragma once

#include <cstdint>

#include "sim/common/command.h"

namespace sim::md {

namespace cla {
inline constexpr uint8_t kIso = 0x00;
inline constexpr uint8_t kProprietary = 0x80;
inline constexpr uint8_t kChained = 0x10;
inline constexpr uint8_t kSecured = 0x0C;
}  // namespace cla

namespace ins {
inline constexpr uint8_t kVerify = 0x20;
inline constexpr uint8_t kVerifyOdd = 0x21;
inline constexpr uint8_t kManageEnvironment = 0x22;
inline constexpr uint8_t kChangeReferenceData = 0x24;
inline constexpr uint8_t kPerformOperation = 0x2A;
inline constexpr uint8_t kResetRetryCounter = 0x2C;
inline constexpr uint8_t kGenerateKeyPair = 0x46;
inline constexpr uint8_t kExternalAuthenticate = 0x82;
inline constexpr uint8_t kGetChallenge = 0x84;
inline constexpr uint8_t kGeneralAuthenticate = 0x86;
inline constexpr uint8_t kInternalAuthenticate = 0x88;
inline constexpr uint8_t kSelect = 0xA4;
inline constexpr uint8_t kCheckApplet = 0xA6;
inline constexpr uint8_t kReadBinary = 0xB0;
inline constexpr uint8_t kGetResponse = 0xC0;
inline constexpr uint8_t kGetData = 0xCA;
inline constexpr uint8_t kGetDataOdd = 0xCB;
inline constexpr uint8_t kSessionKey = 0xD4;
inline constexpr uint8_t kUpdateBinary = 0xD6;
inline constexpr uint8_t kPutData = 0xDB;
inline constexpr uint8_t kCreateFile = 0xE0;
inline constexpr uint8_t kDeleteFile = 0xE4;
inline constexpr uint8_t kDeleteKey = 0xEB;
}  // namespace ins

inline constexpr size_t kChallengeSize = 8;

// Booleans in the card's data objects.
inline constexpr uint8_t kTrue = 0x55;
inline constexpr uint8_t kFalse = 0xAA;
constexpr uint8_t cardBoolean(bool value) { return value ? kTrue : kFalse; }

// A command keeps its class byte when it is unwrapped.
inline bool isSecured(const Command& command) { return (command.cla & cla::kSecured) == cla::kSecured; }

}  // namespace sim::md
