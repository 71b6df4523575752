// The mutex that makes the threads of one process take turns at a reader.
#pragma once

#include "tool/base/status.h"
#include "tool/base/unique_handle.h"

namespace vornik {

struct PkcsToken;

// Gives back a token's hold on its reader's mutex. The mutex goes when the last token of the reader lets go of it.
void dropSlotMutex(void* mutex);
using SlotMutex = UniqueHandle<void*, dropSlotMutex>;

// All three give CKR_ARGUMENTS_BAD when there is, or can be, no mutex; any other failure is a Win32 error.
// The mutex has no name, so that no other process can open it, make it first or hold it: the tokens of one reader share
// it through a table of the process. It belongs to the process even while the thread impersonates a caller.
Status cmSlotMutexCreate(PkcsToken& token);
// Waits without limit. A mutex that its owner abandoned counts as taken.
Status cmSlotMutexLock(PkcsToken& token);
Status cmSlotMutexUnlock(PkcsToken& token);

}  // namespace vornik
