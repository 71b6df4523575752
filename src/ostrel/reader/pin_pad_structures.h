// The structures of PC/SC part 10 that tell a PIN pad what to ask for, and which command to put the digits into.
#pragma once

#include "pkcs11/reader/reader_config.h"
#include "pkcs11/token/card_state.h"

namespace vornik {

// The most digits of a PIN.
inline constexpr uint8_t kMdPinPadDigits = 16;
inline constexpr uint8_t kNetPinPadDigits = 8;

enum class PinPadChange {
  kChange,          // the person enters the old PIN and the new one
  kUnblock,         // the PUK and the new PIN
  kUnblockByAdmin,  // only the new PIN: the unblocking role is logged in
};

struct PinPadStructure {
  uint8_t feature = 0;
  size_t maxDigitsOffset = 0;
  SecretBytes<64> bytes;

  uint8_t& maxDigits() { return bytes.storage()[maxDigitsOffset]; }
};

// PIN_VERIFY_STRUCTURE and PIN_MODIFY_STRUCTURE for the PIN with that `reference`. The latter is for MD cards.
PinPadStructure pinVerifyStructure(const OSR_SHARED_STATE& card, const READER_CONFIG& reader, uint8_t p1,
                                   uint8_t reference);
PinPadStructure pinModifyStructure(const OSR_SHARED_STATE& card, PinPadChange change, uint8_t reference);

}  // namespace vornik
