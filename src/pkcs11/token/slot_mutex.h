// The named mutex that makes the threads of one process take turns at a reader.
#pragma once

#include "tool/base/status.h"

namespace vornik {

struct PkcsToken;

// All three give CKR_ARGUMENTS_BAD when there is, or can be, no mutex; any other failure is a Win32 error.
Status cmSlotMutexCreate(PkcsToken& token);
// Waits without limit. A mutex that its owner abandoned counts as taken.
Status cmSlotMutexLock(PkcsToken& token);
Status cmSlotMutexUnlock(PkcsToken& token);

}  // namespace vornik
