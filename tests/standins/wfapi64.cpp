// Stands in for Citrix's session library, which knows of no session. A test plants copies of it where only Citrix's
// folder should be searched.
#include <windows.h>

extern "C" {

__declspec(dllexport) BOOL WINAPI WFQuerySessionInformationA(HANDLE, DWORD, int, char**, DWORD*) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

__declspec(dllexport) BOOL WINAPI WFQuerySessionInformationW(HANDLE, DWORD, int, wchar_t**, DWORD*) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

__declspec(dllexport) void WINAPI WFFreeMemory(void*) {}

}  // extern "C"
