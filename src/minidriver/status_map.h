// From our statuses to the results that the base provider expects.
#pragma once

#include <windows.h>

#include "tool/base/status.h"

namespace vornik {

// A PC/SC code passes unchanged, and a verdict on a PIN becomes 0xFFFF00xx. Any other status without a row is
// SCARD_F_INTERNAL_ERROR.
DWORD cmMapError(Status status);

}  // namespace vornik
