// Which failures a walk over the card's objects may pass over.
#pragma once

#include "ostrel/channel/send.h"
#include "tool/base/table.h"

namespace vornik {

// kOk in place of the failure to read one object that the card refuses, lacks or holds damaged. A lost card, or lost
// memory, ends the walk: what it has found would pass for all there is.
inline Status allowDamage(const TOKEN_CONTEXT& token, Status rv) {
  constexpr std::array kDamage = {kErrNotFound,      kErrInvalidData,  kErrInvalidArgument,
                                  CKR_ARGUMENTS_BAD, CKR_DEVICE_ERROR, CKR_OBJECT_HANDLE_INVALID};
  return contains(kDamage, rv) ? kOk : osr_allowRefusal(token, rv);
}

}  // namespace vornik
