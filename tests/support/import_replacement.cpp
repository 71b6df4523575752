#include "tests/support/import_replacement.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace support {
namespace {

template <typename Record>
Record* at(HMODULE module, ULONG_PTR offset) {
  return reinterpret_cast<Record*>(reinterpret_cast<BYTE*>(module) + offset);
}

// The entries of the module's import address table through which it calls `name`.
std::vector<void**> findSlots(HMODULE module, std::string_view name) {
  const auto* headers = at<IMAGE_NT_HEADERS>(module, static_cast<ULONG_PTR>(at<IMAGE_DOS_HEADER>(module, 0)->e_lfanew));
  const DWORD directory = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  std::vector<void**> slots;
  for (const auto* library = at<IMAGE_IMPORT_DESCRIPTOR>(module, directory); library->Name != 0; ++library) {
    void** slot = at<void*>(module, library->FirstThunk);
    for (const auto* entry = at<ULONG_PTR>(module, library->OriginalFirstThunk); *entry != 0; ++entry, ++slot) {
      if (IMAGE_SNAP_BY_ORDINAL(*entry)) continue;
      if (name == at<char>(module, *entry + offsetof(IMAGE_IMPORT_BY_NAME, Name))) slots.push_back(slot);
    }
  }
  return slots;
}

void* exchange(void** slot, void* function) {
  DWORD protection = 0;
  VirtualProtect(static_cast<void*>(slot), sizeof *slot, PAGE_READWRITE, &protection);
  void* previous = InterlockedExchangePointer(slot, function);
  VirtualProtect(static_cast<void*>(slot), sizeof *slot, protection, &protection);
  return previous;
}

}  // namespace

bool imports(HMODULE module, const char* name) { return !findSlots(module, name).empty(); }

void ImportReplacement::install(HMODULE module, const char* name, void* replacement) {
  slots_ = findSlots(module, name);
  if (slots_.empty()) throw std::invalid_argument(std::string("the module does not import ") + name);
  for (void** slot : slots_) previous_ = exchange(slot, replacement);
}

ImportReplacement::~ImportReplacement() {
  for (void** slot : slots_) exchange(slot, previous_);
}

}  // namespace support
