// vornik.dll, with the test in the place of the loader. Windows would attach the library before any import could be
// replaced, and would never unload it once it has bound a card. This one starts afresh as often as it is asked to.
#pragma once

#include <windows.h>

#include <span>
#include <vector>

namespace support {

class RestartableLibrary {
 public:
  // Windows would not unload the library after a bind, so an unload leaves the token list and one reader's state.
  static constexpr size_t kLastingBlocks = 2;

  // Maps the library and binds its imports, but runs none of its code. From then on it is the one that every context
  // uses. Throws if the process has loaded it already.
  RestartableLibrary();

  HMODULE module() const { return module_; }

  // Gives the library's variables their first values again, and attaches it. Replaced imports stay replaced.
  void load();
  void unload();

 private:
  struct Variables {
    std::span<BYTE> place;
    std::vector<BYTE> firstValues;
  };

  void notify(DWORD reason);

  HMODULE module_;
  std::vector<Variables> variables_;
};

}  // namespace support
