// Who serves the client service's pipe. Anyone can make the pipe while the service is down, and PINs go through it.
#pragma once

#include <windows.h>

namespace vornik {

// Whether the process at the server's end of `pipe` runs the installed service's executable, and as a service's
// account: SYSTEM, LocalService, NetworkService or a service's own virtual account. An ordinary user may start the same
// executable, and any service may serve the pipe, so it takes both. False when either cannot be read. A process that
// has passed is checked once in its life.
bool isInstalledServiceServer(HANDLE pipe);

// At unload.
void forgetServiceServer();

}  // namespace vornik
