// The PC/SC slot layer. A failed PC/SC call leaves its raw code in the thread's record and gives our own code for it.
#pragma once

#include "tool/pcsc/slot.h"

namespace vornik {

// The only slot type there is, named "pcsc". It offers no slots of its own: the minidriver makes them.
extern PKCS_SLOT_TYPE pcscSlotType;

bool isPcscSlotType(const PKCS_SLOT_TYPE* type);
constexpr bool pcscIsVirtualSlot(const PKCS_SLOT& slot) { return slot.index < 0; }

// Traced forms of the PC/SC calls. Each gives PC/SC's own result.
Status pcscSCardBeginTransaction(uintptr_t hCard);
Status pcscSCardEndTransaction(uintptr_t hCard);  // leaves the card as it is
Status pcscSCardReconnect(uintptr_t hCard);       // resets the card

// Whether `rv`, the result of a call to the reader, means that the connection was lost. If so the slot forgets it, and
// the caller must reset the slot.
[[nodiscard]] bool pcscDropLostConnection(SLOT_CONTEXT& context, Status rv);

}  // namespace vornik
