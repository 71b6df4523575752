#include "tests/scenarios/faults/restartable_library.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "sim/handle.h"
#include "tests/support/image.h"

namespace support {
namespace {

constexpr const char* kLibraryName = "vornik.dll";

HMODULE mapLibrary() {
  if (GetModuleHandleA(kLibraryName) != nullptr) throw std::logic_error("this test needs a process of its own");
  const HMODULE module = LoadLibraryExA(kLibraryName, nullptr, DONT_RESOLVE_DLL_REFERENCES);
  if (module == nullptr) sim::throwWindowsError(kLibraryName);
  return module;
}

bool holdsVariables(const IMAGE_SECTION_HEADER& section) {
  const std::string_view name(reinterpret_cast<const char*>(section.Name), sizeof section.Name);
  return (section.Characteristics & IMAGE_SCN_MEM_WRITE) != 0 && !name.starts_with(".idata");
}

}  // namespace

RestartableLibrary::RestartableLibrary() : module_(mapLibrary()) {
  for (const Import& import : importsOf(module_)) {
    const FARPROC function = GetProcAddress(LoadLibraryA(import.library), import.name);
    if (function == nullptr) sim::throwWindowsError(import.library);
    exchangeImport(import.slot, reinterpret_cast<void*>(function));
  }
  LoadLibraryA("rsaenh.dll");  // or Windows would load its provider anew at every start

  const IMAGE_NT_HEADERS* headers = headersOf(module_);
  for (const IMAGE_SECTION_HEADER& section :
       std::span(IMAGE_FIRST_SECTION(headers), headers->FileHeader.NumberOfSections)) {
    if (!holdsVariables(section)) continue;
    const std::span place(inImage<BYTE>(module_, section.VirtualAddress), section.Misc.VirtualSize);
    variables_.push_back({place, {place.begin(), place.end()}});
  }
}

void RestartableLibrary::load() {
  for (const auto& [place, firstValues] : variables_) std::ranges::copy(firstValues, place.begin());
  notify(DLL_PROCESS_ATTACH);
}

void RestartableLibrary::unload() { notify(DLL_PROCESS_DETACH); }

void RestartableLibrary::notify(DWORD reason) {
  using EntryPoint = BOOL WINAPI(HINSTANCE, DWORD, void*);
  auto* const entry = inImage<EntryPoint>(module_, headersOf(module_)->OptionalHeader.AddressOfEntryPoint);
  if (!entry(module_, reason, nullptr) && reason == DLL_PROCESS_ATTACH) throw std::runtime_error("no attach");
}

}  // namespace support
