// Instructions and status words of ISO 7816-4, and the few that readers add.
#pragma once

#include <cstdint>

namespace vornik {

inline constexpr uint8_t kClaIso = 0x00;
inline constexpr uint8_t kClaChaining = 0x10;
inline constexpr uint8_t kClaProprietary = 0x80;

inline constexpr uint8_t kInsVerify = 0x20;
inline constexpr uint8_t kInsVerifyOdd = 0x21;
inline constexpr uint8_t kInsManageSecurityEnvironment = 0x22;
inline constexpr uint8_t kInsChangeReferenceData = 0x24;
inline constexpr uint8_t kInsPerformSecurityOperation = 0x2A;
inline constexpr uint8_t kInsResetRetryCounter = 0x2C;
inline constexpr uint8_t kInsGenerateKeyPair = 0x46;
inline constexpr uint8_t kInsExternalAuthenticate = 0x82;
inline constexpr uint8_t kInsGetChallenge = 0x84;
inline constexpr uint8_t kInsGeneralAuthenticate = 0x86;
inline constexpr uint8_t kInsInternalAuthenticate = 0x88;
inline constexpr uint8_t kInsSelect = 0xA4;
inline constexpr uint8_t kInsReadBinary = 0xB0;
inline constexpr uint8_t kInsGetResponse = 0xC0;
inline constexpr uint8_t kInsGetData = 0xCA;
inline constexpr uint8_t kInsGetDataOdd = 0xCB;
inline constexpr uint8_t kInsUpdateBinary = 0xD6;
inline constexpr uint8_t kInsPutDataOdd = 0xDB;
inline constexpr uint8_t kInsCreateFile = 0xE0;
inline constexpr uint8_t kInsDeleteFile = 0xE4;

inline constexpr uint8_t kSelectByName = 0x04;  // as P1

inline constexpr uint16_t kSwOk = 0x9000;
inline constexpr uint16_t kSwOkAfterGetResponse = 0x6090;
inline constexpr uint16_t kSwEndOfFile = 0x6282;
inline constexpr uint16_t kSwTriesLeft = 0x63C0;  // plus the count
inline constexpr uint16_t kSwExecutionError = 0x6400;
inline constexpr uint16_t kSwWrongLength = 0x6700;
inline constexpr uint16_t kSwChannelNotSupported = 0x6881;
inline constexpr uint16_t kSwSmNotSupported = 0x6882;
inline constexpr uint16_t kSwSecurityNotSatisfied = 0x6982;
inline constexpr uint16_t kSwMethodBlocked = 0x6983;
inline constexpr uint16_t kSwReferenceDataUnusable = 0x6984;
inline constexpr uint16_t kSwConditionsNotSatisfied = 0x6985;
inline constexpr uint16_t kSwCommandNotAllowed = 0x6986;
inline constexpr uint16_t kSwSmObjectsIncorrect = 0x6988;
inline constexpr uint16_t kSwAppletSelectionFailed = 0x6999;
inline constexpr uint16_t kSwWrongData = 0x6A80;
inline constexpr uint16_t kSwFunctionNotSupported = 0x6A81;
inline constexpr uint16_t kSwFileNotFound = 0x6A82;
inline constexpr uint16_t kSwRecordNotFound = 0x6A83;
inline constexpr uint16_t kSwNotEnoughMemory = 0x6A84;
inline constexpr uint16_t kSwWrongP1P2 = 0x6A86;
inline constexpr uint16_t kSwDataNotFound = 0x6A88;
inline constexpr uint16_t kSwFileExists = 0x6A89;
inline constexpr uint16_t kSwNameExists = 0x6A8A;
inline constexpr uint16_t kSwInsNotSupported = 0x6D00;
inline constexpr uint16_t kSwClaNotSupported = 0x6E00;
inline constexpr uint16_t kSwNoDiagnosis = 0x6F00;

inline constexpr uint16_t kSwPinPadTimeout = 0x6400;
inline constexpr uint16_t kSwPinPadCancelled = 0x6401;
inline constexpr uint16_t kSwPinPadMismatch = 0x6402;
inline constexpr uint16_t kSwPinPadWrongLength = 0x6403;
inline constexpr uint16_t kSwPinPadBadParameter = 0x6B80;
inline constexpr uint16_t kSwSigningCancelled = 0x6553;

// With these, SW2 is a length.
inline constexpr uint8_t kSw1MoreData = 0x61;
inline constexpr uint8_t kSw1WrongLe = 0x6C;
inline constexpr uint8_t kSw1MoreDataGsm = 0x9F;

constexpr uint8_t sw1(uint16_t status) { return static_cast<uint8_t>(status >> 8); }
constexpr uint8_t sw2(uint16_t status) { return static_cast<uint8_t>(status); }
constexpr bool swIsTriesLeft(uint16_t status) { return (status & 0xFFF0) == kSwTriesLeft; }
constexpr int swTriesLeft(uint16_t status) { return status & 0x000F; }

}  // namespace vornik
