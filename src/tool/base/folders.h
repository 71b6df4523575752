// The folders in which the library keeps its files, and the security that lets every process share them.
#pragma once

#include <windows.h>

#include "tool/base/format.h"
#include "tool/base/status.h"
#include "tool/base/unique_handle.h"

namespace vornik {

// The owner of a security descriptor.
class SecurityAttributes {
 public:
  // Replaces the descriptor with the one that the SDDL text describes.
  Status parse(const char* sddl);

  // For a call that creates an object whose handle is not inherited. Null, the default security, until a parse works.
  SECURITY_ATTRIBUTES* get() { return descriptor_ ? &attributes_ : nullptr; }

 private:
  UniqueHandle<void*, LocalFree> descriptor_;
  SECURITY_ATTRIBUTES attributes_{};
};

// Full access for everyone, app containers and low-integrity processes included as far as this Windows knows them.
Status makeFolderSecurity(SecurityAttributes& security);

// For a file of one account, given as "S-1-5-...", that no other account may open.
Status makeAccountFileSecurity(SecurityAttributes& security, const char* account);

// Creates a folder with that security. One that exists is left as it is.
void createSharedFolder(const char* path);

// The machine's "TempDir" setting, else the Temp folder of Windows. It is settled and created at process attach.
void settleTempDir();
const PathString& getTempDir();

// The folder of traces and crash reports, created if need be.
PathString createLogDir();

}  // namespace vornik
