// Gives both roles of a link their new values. The link's record says "updating" from before the first until after
// the second, so that an interruption can be found.
#pragma once

#include "ostrel/roles/links.h"

namespace vornik {

struct LinkUpdate {
  ROLES source;
  ROLES target;
  bool validateAdmin = false;  // both roles must be logged in for a change
  bool changePin = false;      // without it, the values stay and only the record is written
  ByteView pin = {};
  int maxRetries = kKeepRetryCount;
};

// Unblocks both roles when those that may are logged in. Otherwise it changes both, and needs their current values in
// the cache (CKR_USER_NOT_LOGGED_IN). Leaves neither value cached.
Status osr_pinLinkRoles(TOKEN_CONTEXT& token, const LinkUpdate& update);

}  // namespace vornik
