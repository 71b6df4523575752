// The client service's mutexes and pipe have machine-wide names, and tests run side by side. So every test's service
// adds its sandbox's id to the names, and the module under test is sent there:
//
//   Sandbox sandbox;
//   ServiceRedirect redirect(thisProgram(), sandbox);
//   sim::ClientService service(sandbox.id());
//
// Nobody serves the plain names, so a test that starts no service meets none.
//
// The module takes only the installed service, running as a service's account, at the other end of the pipe. So the
// redirect also names the sandbox's folder "suite" as the suite's installation, and shows the module the process that
// made the sandbox, where the tests' services run, as that executable and account. Every other process is seen as it
// is. A stand-in of the module's GetTokenInformation must call tokenInformation below in place of the real one.
#pragma once

#include <windows.h>

#include <list>
#include <string>
#include <vector>

#include "tests/support/import_replacement.h"
#include "tests/support/sandbox.h"

namespace support {

class ServiceRedirect {
 public:
  ServiceRedirect(HMODULE module, const Sandbox& sandbox);
  ~ServiceRedirect();

  // Where the module looks for the service's executable.
  static std::wstring installedImage(const Sandbox& sandbox);

  // How the module sees the services' process from now on: its image, and its account as SDDL writes one.
  static void presentServiceAs(const std::wstring& image, const std::string& account);

  // The access that the module asked for, each time it opened the services' process.
  static std::vector<DWORD> accessAsked();
  // Forgets it, and gives back the memory that it took.
  static void forgetAccess();

 private:
  std::list<ImportReplacement> replacements_;
};

// GetTokenInformation, with the account above for a token of the services' process.
BOOL WINAPI tokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, void* out, DWORD size, DWORD* length);

}  // namespace support
