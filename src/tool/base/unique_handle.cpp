#include "tool/base/unique_handle.h"

#include <windows.h>

namespace vornik {

void closeKernelHandle(void* handle) { CloseHandle(handle); }

}  // namespace vornik
