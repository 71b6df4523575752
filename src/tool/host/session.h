// Remote desktop and Citrix sessions. A query that fails answers "local".
#pragma once

#include <cstdint>

#include "tool/base/bytes.h"
#include "tool/base/format.h"
#include "tool/base/system.h"

namespace vornik {

// Whether the process's own session is remote. isRemoteSession asks once and keeps the answer.
bool querySessionIsRemote();
bool isRemoteSession();

// The name of a session's client machine, without trailing blanks. Empty for session 0 and on failure.
PathString getSessionClientName(uint32_t sessionId);

struct ReaderNameSuffix {
  PathString text;
  bool remote = false;
};

// What must be appended to a reader's name so that the user whom this thread impersonates does not share a card's
// state with another session; empty for a local user. CKR_FUNCTION_FAILED when the thread has no token.
Status MakeUniqueReaderName(ReaderNameSuffix& suffix);

}  // namespace vornik
