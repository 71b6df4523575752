// What the files of this room share: the data objects by which commands name a key, and how an operation is reported.
#pragma once

#include <cstdint>

#include "tool/base/thread_data.h"
#include "tool/trace/trace.h"

namespace vornik {

struct TOKEN_CONTEXT;

inline constexpr TraceModule kKeysModule{"osr_Keys"};

inline constexpr uint8_t kInsDeleteKey = 0xEB;

// P1 of MANAGE SECURITY ENVIRONMENT, and the tag by which its data name an algorithm.
inline constexpr uint8_t kSetForComputation = 0x41;
inline constexpr uint8_t kTagAlgorithmReference = 0x80;

// P2 of GET DATA and PUT DATA, whose data field names the object.
inline constexpr uint8_t kP2CurrentFile = 0xFF;

// Control reference templates, and the two key references inside them.
inline constexpr uint8_t kTagAuthenticationTemplate = 0xA4;
inline constexpr uint8_t kTagSignatureTemplate = 0xB6;
inline constexpr uint8_t kTagConfidentialityTemplate = 0xB8;
inline constexpr uint8_t kTagPublicKeyId = 0x83;
inline constexpr uint8_t kTagPrivateKeyId = 0x84;

// The two halves of a key pair, and the numbers of the public one.
inline constexpr uint16_t kTagPrivateKey = 0x7F48;
inline constexpr uint16_t kTagPublicKey = 0x7F49;
inline constexpr uint8_t kTagModulus = 0x81;
inline constexpr uint8_t kTagPublicExponent = 0x82;
inline constexpr uint8_t kTagPublicPoint = 0x86;

inline constexpr uint16_t kTagNeedsTouch = 0xDF33;

// What the thread's record says about the last failure.
enum KeyErrorDetail : uint32_t {
  kDetailNoStaticKey = 0xFF000027,
  kDetailNotTouched = 0xFF000203,
};

inline Status failWithDetail(KeyErrorDetail detail, Status status) {
  threadDataSetInt(kThreadSlotCardError, detail);
  return status;
}

// Tells the performance counter, which cannot fail the operation.
void reportKeyOperation(TOKEN_CONTEXT& token, uint32_t operation, uint32_t mechanism, size_t bits, int64_t startMs);

}  // namespace vornik
