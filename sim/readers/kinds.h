// The kinds of reader that can be plugged in. A test that needs another copies a row and changes it.
#pragma once

#include <cstdint>
#include <string_view>

namespace sim {

// How a reader offers the features of PC/SC part 10.
enum class FeatureAccess { kNone, kControlCall, kPseudoCommand };

struct ReaderKind {
  std::string_view name;
  FeatureAccess access = FeatureAccess::kControlCall;
  bool verifiesPins = false;
  bool modifiesPins = false;
  bool signs = false;
  bool isToken = false;  // the reader chip of a USB token

  // What the reader says of itself.
  uint16_t vendorId = 0x1209;
  uint16_t productId = 0x0001;
  std::string_view firmware = "1.00";
  uint8_t minPinSize = 0;
  uint8_t maxPinSize = 0;

  // The longest PIN that it can really be asked for.
  uint8_t pinCapacity = 16;
};

inline constexpr ReaderKind kPlainReader{.name = "Simulated Reader"};

// Refuses every control call.
inline constexpr ReaderKind kBareReader{.name = "Simulated Bare Reader", .access = FeatureAccess::kNone};

inline constexpr ReaderKind kPinPadReader{
    .name = "Simulated PIN Pad", .verifiesPins = true, .modifiesPins = true, .minPinSize = 4, .maxPinSize = 16};

inline constexpr ReaderKind kVerifyOnlyPinPad{.name = "Simulated Verify-Only PIN Pad", .verifiesPins = true};

// Takes eight digits, and does not say so until it is asked for more.
inline constexpr ReaderKind kEightDigitPinPad{
    .name = "Simulated Eight-Digit PIN Pad", .verifiesPins = true, .modifiesPins = true, .pinCapacity = 8};

// The card maker's own PIN pad.
inline constexpr ReaderKind kMakersPinPad{.name = "Simulated Maker's PIN Pad",
                                          .verifiesPins = true,
                                          .modifiesPins = true,
                                          .vendorId = 0x5A2F,
                                          .productId = 0x6E1B,
                                          .firmware = "HulCx00-V6.14.02"};

inline constexpr ReaderKind kSigningReader{.name = "Quenvar Pavo Shield SC",
                                           .access = FeatureAccess::kPseudoCommand,
                                           .verifiesPins = true,
                                           .modifiesPins = true,
                                           .signs = true};

inline constexpr ReaderKind kTokenReader{
    .name = "Simulated Token", .isToken = true, .productId = 0x0700, .firmware = "HulP53-04.12.0345"};

}  // namespace sim
