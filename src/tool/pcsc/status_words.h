// From the status word of an answer to a Status.
#pragma once

#include "tool/base/status.h"
#include "tool/pcsc/iso7816.h"

namespace vornik {

// kErrFailed for a word without a meaning of its own.
Status apduStatusToError(uint16_t status);

// For the answer of a PIN pad. On a plus card 6400 is the card's own error, not the reader's time-out.
Status apduPinPadStatusToError(bool isPlusCard, uint16_t status);

// For the answer of a signing reader.
Status apduSwysStatusToError(bool isPlusCard, uint16_t status);

}  // namespace vornik
