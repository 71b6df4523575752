// The base provider's padding of RSA signatures, which the library calls back for.
#pragma once

#include "vornik/cardmod.h"

namespace sim {

// pfnCspPadData: PKCS#1 v1.5, PSS or no padding, as `info` asks.
DWORD WINAPI padForSigning(CARD_SIGNING_INFO* info, DWORD width, DWORD* paddedSize, BYTE** padded);

}  // namespace sim
