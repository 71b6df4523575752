// AES secure messaging: turns a plain command into a protected one, and a protected answer into a plain one. Each
// direction advances the send sequence counter.
#pragma once

#include "ostrel/channel/send.h"
#include "ostrel/channel/session.h"

namespace vornik {

// Adds `smClassEx` to the class byte. CKR_ARGUMENTS_BAD for a kind of secure messaging other than AES; kErrFailed for
// a command that is too long.
Status osr_smWrapCommand(TOKEN_CONTEXT& token, SM_SESSION& session, SmFlags smFlags, uint8_t smClassEx,
                         const APDU& plain, APDU& wrapped);

// Takes only what the MAC covers: CKR_DEVICE_ERROR when that is missing or wrong, CKR_FUNCTION_FAILED for bad padding.
// An answer without data is a bare status word: a refusal or a warning is taken as it is, but a success is
// CKR_DEVICE_ERROR, since anybody on the wire can give one.
Status osr_smUnwrapResponse(TOKEN_CONTEXT& token, SM_SESSION& session, const APDU& wrapped, APDU& plain);

}  // namespace vornik
