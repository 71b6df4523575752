// The controlled end of a process that cannot go on: a minidump, a short report, a message, and exit code -1.
// The other way in is coreAssertFailed (assertion.h).
#pragma once

#include "tool/base/assertion.h"
#include "tool/base/unique_handle.h"

struct _EXCEPTION_POINTERS;

namespace vornik {

// `function` is the entry that was running.
[[noreturn]] void coreUnexpectedException(_EXCEPTION_POINTERS* exception, const char* function);

// The two files in the log folder, named after the library's version. Empty when they cannot be created.
KernelHandle createDumpFile();
KernelHandle createAssertFile();

// Whether somebody could see a message box of this process, and dismiss it.
bool canShowErrorUI();

}  // namespace vornik
