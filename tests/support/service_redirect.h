// The client service's mutexes and pipe have machine-wide names, and tests run side by side. So every test's service
// adds its sandbox's id to the names, and the module under test is sent there:
//
//   Sandbox sandbox;
//   ServiceRedirect redirect(thisProgram(), sandbox.id());
//   sim::ClientService service(sandbox.id());
//
// Nobody serves the plain names, so a test that starts no service meets none.
#pragma once

#include <windows.h>

#include <list>
#include <string>

#include "tests/support/import_replacement.h"

namespace support {

class ServiceRedirect {
 public:
  ServiceRedirect(HMODULE module, const std::string& suffix);

 private:
  std::list<ImportReplacement> replacements_;
};

}  // namespace support
