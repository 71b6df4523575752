// The session queries of Citrix where it is installed, else those of Windows.
#pragma once

#include <windows.h>

#include <wtsapi32.h>

#include <optional>

#include "tool/base/bytes.h"

namespace vornik {

// Citrix's functions are shaped like these. They are null when no library provides them.
struct SESSION_API {
  decltype(WTSQuerySessionInformationA)* querySessionInformationA = nullptr;
  decltype(WTSQuerySessionInformationW)* querySessionInformationW = nullptr;
  decltype(WTSFreeMemory)* freeMemory = nullptr;
  bool citrix = false;
};

// Loads the library on the first call.
const SESSION_API& loadSessionApi();

// Citrix's number for a class of information; nothing for one that it lacks.
std::optional<WTS_INFO_CLASS> mapSessionInfoClass(WTS_INFO_CLASS infoClass);

// Copies as much of the value as fits and zeroes the rest of `out`. Gives 0 or the Win32 error, which is
// ERROR_NO_DATA when the query worked but gave no value.
DWORD WTS_QuerySessionInformationA(DWORD sessionId, WTS_INFO_CLASS infoClass, MutableBytes out);

}  // namespace vornik
