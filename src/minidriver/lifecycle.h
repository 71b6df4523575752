// What happens when the library is loaded and unloaded, and when a thread ends. All of it runs under the loader's lock.
#pragma once

#include <windows.h>

namespace vornik {

// Always leaves the library safe to call and to unload; moduleAttachStatus tells whether it is complete.
void onProcessAttach(HINSTANCE instance);

void onThreadDetach();

// Releases nothing when the process is `terminating`: its other threads were stopped wherever they were.
void onProcessDetach(bool terminating);

}  // namespace vornik
