// Stands by while a sweep runs unattended. When the library traps, asserts or hangs, it says where that was and how to
// get there again, and ends the process. It also cancels the library's dialogs, which nobody would answer.
#pragma once

#include <windows.h>

#include <list>
#include <string>
#include <thread>

#include "tests/support/import_replacement.h"

namespace support {

// One at a time.
class Watch {
 public:
  explicit Watch(HMODULE library);

  // What the sweep is about to do, and how to replay it. A step that stands still for 45 s hangs.
  static void step(std::string description);
  static std::string currentStep();

 private:
  std::list<ImportReplacement> replacements_;
  std::jthread watchdog_;
};

}  // namespace support
