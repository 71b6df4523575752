// What the card operations on PINs have in common.
#pragma once

#include <vornik/cardmod.h>

#include "minidriver/event_log.h"
#include "pkcs11/token/token.h"
#include "tool/trace/trace.h"

namespace vornik {

inline constexpr TraceModule kPinModule{"cmPIN"};

// The tries left after a success, and when the card does not tell.
inline constexpr DWORD kAttemptsUnknown = ~DWORD{0};

// `attempts` is optional everywhere. The check gives kScardInvalidParameter.
Status checkAttemptsPointer(DWORD* attempts);
// After an operation that ended with `status`, and for which `pinId` authenticated. Nothing for a PIN that never left.
void reportAttempts(PkcsToken& token, PinId pinId, Status status, DWORD* attempts);

void reportEvent(const PkcsToken& token, EventKind kind, Status status);

// kScardWrongChv unless the token's last operation asked for the challenge. The older entries know only the older way.
enum class ChallengeEntry { kOriginal, kEither };
Status requireChallengeJustAsked(const PkcsToken& token, ChallengeEntry entry);

// The PIN id that "PIN to Process" names for one operation, which may be any number; ROLE_EVERYONE for none.
PinId takePinToProcess();

constexpr bool isPinError(Status status) { return status >= CKR_PIN_INCORRECT && status <= CKR_PIN_LOCKED; }

// With "SingleLogon" on, these hand the user's PIN to the client service and take it back.
void shareUserPin(const PkcsToken& token, ByteView pin);
void unshareUserPin(const PkcsToken& token);

}  // namespace vornik
