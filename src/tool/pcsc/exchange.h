// The road of every command: wrapping, chaining, fetching the whole answer, unwrapping.
#pragma once

#include "tool/base/buffer.h"
#include "tool/pcsc/apdu.h"
#include "tool/pcsc/slot.h"

namespace vornik {

// A command with more data than this goes out as a chain of blocks.
inline constexpr size_t kApduMaxBlock = 216;

struct SM_SESSION;

// How the card engine protects commands.
struct APDU_SM_HOOK {
  // To protect `plain`, builds the protected form in `work` and points `current` at it.
  Status (*apduSMIn)(SLOT_CONTEXT& context, uint32_t smFlags, uint8_t smClassEx, APDU& plain, APDU& work,
                     APDU*& current, SM_SESSION& sm) = nullptr;
  // Gives `plain` the answer that `current` received. The two are the same record when nothing was protected.
  Status (*apduSMOut)(SLOT_CONTEXT& context, SM_SESSION& sm, uint32_t smFlags, const APDU& current,
                      APDU& plain) = nullptr;
};

// The hooks, and what the exchange passes to them unread. `session` is required with a hook.
struct SecureMessaging {
  APDU_SM_HOOK hook;
  uint32_t smFlags = 0;
  uint8_t smClassEx = 0;
  SM_SESSION* session = nullptr;
};

enum class StatusWord {
  kKeep,     // the result tells only whether the exchange worked; the caller reads apdu.status
  kToError,  // the result is apduStatusToError of the unwrapped status word
};

// Leaves the whole, unwrapped answer in `apdu`. A card that keeps asking for another round gets kErrFailed.
Status apduExchange(SLOT_CONTEXT& context, APDU& apdu, StatusWord statusWord, const SecureMessaging& sm = {});

// After 61xx, 6Cxx or 9Fxx, appends the rest of the answer. kErrInvalidData beyond kApduMaxAnswer bytes.
Status apduSendGetResponse(SLOT_CONTEXT& context, APDU& apdu);

// The whole answer of a command that was sent with kApduRestByCaller: what `apdu` holds and, after 61xx or 9Fxx, the
// rest. The final status word is left in `apdu`. kErrInvalidData when the card gives more than `limit` bytes.
Status apduCollectAnswer(SLOT_CONTEXT& context, APDU& apdu, size_t limit, Buffer& answer);

}  // namespace vornik
