// What even the lowest layer must know about Windows and the host process. tool/host has the rest.
#pragma once

#include <cstdint>
#include <string_view>

#include "tool/base/format.h"

namespace vornik {

constexpr bool is64BitBuild() { return sizeof(void*) == 8; }

bool isVistaOrLater();
bool isWin7OrLater();

// The host executable: its full path, and its file name with the extension.
const PathString& hostExecutablePath();
std::string_view hostExecutableName();

// That file name without ".exe".
PathString toolGetProcessName();
// Ignores case.
bool toolIsProcess(std::string_view name);

inline bool isWinlogonProcess() { return toolIsProcess("winlogon"); }
inline bool isLogonUIProcess() { return toolIsProcess("logonui"); }

// When Windows cannot tell: 1 in a remote session, else 0.
uint32_t getProcessSessionId();

}  // namespace vornik
