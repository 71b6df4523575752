// Replaces one imported function of a loaded module, for as long as the object lives:
//
//   const ImportReplacement remote(thisProgram(), "GetSystemMetrics", +[](int) { return 1; });
//
// Other modules keep the real function. A replacement reaches it through `realFunction`.
#pragma once

#include <windows.h>

#include <type_traits>
#include <vector>

namespace support {

// The test program itself, which is the module under test when the library's sources are linked into it.
inline HMODULE thisProgram() { return GetModuleHandleW(nullptr); }

// A function as its library exports it: `realFunction<decltype(Sleep)>("kernel32.dll", "Sleep")`.
template <typename Function>
Function* realFunction(const char* library, const char* name) {
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(LoadLibraryA(library), name)));
}

// Whether `module` imports a function of that name.
bool imports(HMODULE module, const char* name);

class ImportReplacement {
 public:
  // Throws when `module` does not import `name`, since the test would then prove nothing.
  template <typename Function>
  requires std::is_function_v<Function> ImportReplacement(HMODULE module, const char* name, Function* replacement) {
    install(module, name, reinterpret_cast<void*>(replacement));
  }
  ~ImportReplacement();

  ImportReplacement(const ImportReplacement&) = delete;
  ImportReplacement& operator=(const ImportReplacement&) = delete;

 private:
  void install(HMODULE module, const char* name, void* replacement);

  std::vector<void**> slots_;
  void* previous_ = nullptr;
};

}  // namespace support
