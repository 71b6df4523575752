// Functions of libraries that are loaded while the process runs.
#pragma once

#include <windows.h>

namespace vornik {

// Looks in the system folder alone. Null when the library is not there.
inline HMODULE loadSystemLibrary(const char* name) {
  return LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// Null when the library is null or lacks the function: findFunction<decltype(Sleep)>(kernel, "Sleep").
template <class Function>
Function* findFunction(HMODULE library, const char* name) {
  return library ? reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(library, name))) : nullptr;
}

}  // namespace vornik
