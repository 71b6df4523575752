// The token core's initialisation, its lock, and what it tells about the module.
#pragma once

#include "tool/base/status.h"

namespace vornik {

// The first call pins the module, loads the performance counter, and builds the crypto policy and the token list. Later
// ones only count. There is no finalisation. Fails only when the library could not be attached completely.
Status C_Initialize(const void* initArgs);

// The module lock with an owner: taking it twice on one thread is a fatal assertion.
void pkcsLock();
void pkcsUnlock();

inline constexpr int kProviderMinidriver = 2;
constexpr int pkcsGetProvider() { return kProviderMinidriver; }

// The entry of the suite's performance-counter library, for the caller to cast; null when that is not installed.
using PerfCounterProc = void (*)();
PerfCounterProc getPerfCounterProc();

// Writes the versions of the module and of Windows into the trace of the current call.
void logVersionInfo();

}  // namespace vornik
