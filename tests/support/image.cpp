#include "tests/support/image.h"

namespace support {

std::vector<Import> importsOf(HMODULE module) {
  const DWORD directory = headersOf(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  std::vector<Import> imports;
  for (const auto* library = inImage<IMAGE_IMPORT_DESCRIPTOR>(module, directory); library->Name != 0; ++library) {
    void** slot = inImage<void*>(module, library->FirstThunk);
    for (const auto* entry = inImage<ULONG_PTR>(module, library->OriginalFirstThunk); *entry != 0; ++entry, ++slot) {
      if (IMAGE_SNAP_BY_ORDINAL(*entry)) continue;
      imports.push_back({inImage<char>(module, library->Name),
                         inImage<char>(module, *entry + offsetof(IMAGE_IMPORT_BY_NAME, Name)), slot});
    }
  }
  return imports;
}

void* exchangeImport(void** slot, void* function) {
  DWORD protection = 0;
  VirtualProtect(static_cast<void*>(slot), sizeof *slot, PAGE_READWRITE, &protection);
  void* previous = InterlockedExchangePointer(slot, function);
  VirtualProtect(static_cast<void*>(slot), sizeof *slot, protection, &protection);
  return previous;
}

}  // namespace support
