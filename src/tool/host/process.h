// What kind of process has loaded the library. The answers do not change while it runs.
#pragma once

#include "tool/base/system.h"

namespace vornik {

inline bool isLsassProcess() { return toolIsProcess("lsass"); }
inline bool isSvchostProcess() { return toolIsProcess("svchost"); }

// winlogon, logonui or lsass.
bool isLogonProcess();
// One of those, or svchost.
bool isSystemProcess();
// One of those, or any service: nobody is there to answer a prompt.
bool isSystemOrServiceProcess();

// False when the service manager cannot be asked.
bool currentProcessIsService();

// The platform's minidriver test tool, for which several operations behave differently.
bool cmIsCmckProcess();

// The browser's sandboxed content process.
bool isEdgeContentProcess();

}  // namespace vornik
