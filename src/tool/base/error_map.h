// Our own codes for those of Windows and PC/SC. A failed call goes through setLastWin32Error or setLastSCardError
// (thread_data.h), which also remember the raw code.
#pragma once

#include <cstdint>

#include "tool/base/status.h"

namespace vornik {

// Both give kOk for 0 and kErrUnexpected for a code that they do not know.
Status mapWin32Error(uint32_t code);
Status mapSCardError(uint32_t code);

}  // namespace vornik
