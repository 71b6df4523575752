// The headers and the imports of a loaded module.
#pragma once

#include <windows.h>

#include <vector>

namespace support {

template <typename Record>
Record* inImage(HMODULE module, ULONG_PTR offset) {
  return reinterpret_cast<Record*>(reinterpret_cast<BYTE*>(module) + offset);
}

inline const IMAGE_NT_HEADERS* headersOf(HMODULE module) {
  return inImage<IMAGE_NT_HEADERS>(module, static_cast<ULONG_PTR>(inImage<IMAGE_DOS_HEADER>(module, 0)->e_lfanew));
}

// An entry of the module's import address table.
struct Import {
  const char* library;
  const char* name;
  void** slot;
};

// Those that go by a name.
std::vector<Import> importsOf(HMODULE module);

// Gives what the slot held before.
void* exchangeImport(void** slot, void* function);

}  // namespace support
