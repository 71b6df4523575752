// The named mutex that makes the threads of one process take turns at a reader.
#pragma once

#include "tool/base/status.h"

namespace vornik {

struct PkcsToken;

// All three give CKR_ARGUMENTS_BAD when there is, or can be, no mutex; any other failure is a Win32 error.
// Only the process's account, SYSTEM, the Administrators and the process's app container may open the mutex. One of
// that name that another account made first is refused with ERROR_ACCESS_DENIED.
Status cmSlotMutexCreate(PkcsToken& token);
// Waits without limit. A mutex that its owner abandoned counts as taken.
Status cmSlotMutexLock(PkcsToken& token);
Status cmSlotMutexUnlock(PkcsToken& token);

}  // namespace vornik
