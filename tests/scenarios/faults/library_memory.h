// Shows a search all the memory that is the library's, and none of the test's or the card's, which know every secret.
//
// Each call runs on a new stack, from which it returns to the test's for as long as it waits for the card. After the
// call the search sees that stack, the library's variables and every block that the library holds. It also sees each
// block at the moment at which it is given back, and whatever is written to a file.
#pragma once

#include <windows.h>

#include <functional>
#include <list>

#include "sim/provider/context.h"
#include "tests/scenarios/faults/secret_search.h"
#include "tests/support/import_replacement.h"

namespace support {

// One at a time, for one thread, and made before the library is attached.
class LibraryMemory {
 public:
  LibraryMemory(HMODULE library, SecretSearch& search);
  ~LibraryMemory();

  // For a call that goes through no context.
  static void run(const std::string& name, const std::function<void()>& call);

  // Acquires the context. From then on, each call of its entries is such a run.
  static sim::ResultCode acquire(sim::Context& context);

  // For a stand-in: does the work on the test's stack.
  static void stepOutside(const std::function<void()>& work);

  // Wine's CryptProtectMemory leaves its data as it is, so the library gets one that enciphers. This takes that back,
  // and must come before the first protected buffer.
  static void leaveProtectionIdle();

 private:
  std::list<ImportReplacement> replacements_;
};

}  // namespace support
