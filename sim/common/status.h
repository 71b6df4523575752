// The status words of ISO 7816-4, and the way a card turns a command down.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

namespace sim {

using StatusWord = uint16_t;

namespace sw {

inline constexpr StatusWord kOk = 0x9000;
inline constexpr StatusWord kMoreData = 0x6100;  // the low byte counts the bytes that wait
inline constexpr StatusWord kEndOfFile = 0x6282;
inline constexpr StatusWord kVerificationFailed = 0x6300;
inline constexpr StatusWord kTriesLeft = 0x63C0;  // the low four bits count the tries
inline constexpr StatusWord kNotTouched = 0x6500;
inline constexpr StatusWord kWrongLength = 0x6700;
inline constexpr StatusWord kSecureMessagingUnsupported = 0x6882;
inline constexpr StatusWord kSecurityNotSatisfied = 0x6982;
inline constexpr StatusWord kBlocked = 0x6983;
inline constexpr StatusWord kReferenceUnusable = 0x6984;
inline constexpr StatusWord kConditionsNotSatisfied = 0x6985;
inline constexpr StatusWord kNoCurrentFile = 0x6986;
inline constexpr StatusWord kWrongSecureMessaging = 0x6988;  // the data objects, or their MAC
inline constexpr StatusWord kWrongData = 0x6A80;
inline constexpr StatusWord kFunctionUnsupported = 0x6A81;
inline constexpr StatusWord kFileNotFound = 0x6A82;
inline constexpr StatusWord kOutOfMemory = 0x6A84;
inline constexpr StatusWord kWrongParameters = 0x6A86;
inline constexpr StatusWord kReferenceNotFound = 0x6A88;
inline constexpr StatusWord kAlreadyExists = 0x6A89;
inline constexpr StatusWord kWrongOffset = 0x6B00;
inline constexpr StatusWord kWrongLe = 0x6C00;  // the low byte is the right length
inline constexpr StatusWord kUnknownInstruction = 0x6D00;
inline constexpr StatusWord kUnknownClass = 0x6E00;

}  // namespace sw

// Thrown from anywhere inside a command; the card catches it and answers with the status word.
class Refusal : public std::exception {
 public:
  explicit Refusal(StatusWord status) : status_(status) {}

  StatusWord status() const { return status_; }
  const char* what() const noexcept override { return "the card refuses the command"; }

 private:
  StatusWord status_;
};

inline void require(bool condition, StatusWord otherwise) {
  if (!condition) throw Refusal(otherwise);
}

template <typename T>
T valueOrRefuse(std::optional<T> value, StatusWord otherwise) {
  if (!value) throw Refusal(otherwise);
  return *std::move(value);
}

}  // namespace sim
