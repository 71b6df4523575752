// Where the loader calls the library.
#include <windows.h>

#include "minidriver/lifecycle.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH: vornik::onProcessAttach(instance); break;
    case DLL_THREAD_DETACH: vornik::onThreadDetach(); break;
    case DLL_PROCESS_DETACH: vornik::onProcessDetach(/*terminating=*/reserved != nullptr); break;
    default: break;
  }
  return TRUE;
}
