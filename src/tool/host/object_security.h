// Who may open the kernel objects that the library names, and who made the ones that it finds by name.
#pragma once

#include <windows.h>

#include <span>

#include "tool/base/folders.h"
#include "tool/base/unique_handle.h"

namespace vornik {

// While it lives, a thread that was impersonating a caller acts as its process, so that what it creates belongs to the
// process and what it opens is opened with the process's rights. The impersonation comes back when it dies.
class ProcessIdentity {
 public:
  ProcessIdentity();
  ~ProcessIdentity();
  ProcessIdentity(const ProcessIdentity&) = delete;
  ProcessIdentity& operator=(const ProcessIdentity&) = delete;

 private:
  KernelHandle impersonation_;
};

// Those rights for the process's own account, SYSTEM and the Administrators, and for the process's app container when
// it runs in one; none for anybody else. Fails when the process's token cannot be read.
Status makeProcessOnlySecurity(SecurityAttributes& security, DWORD rights);

// Whether one of those accounts owns the object. False when its owner cannot be read.
bool isOwnedByAny(HANDLE object, std::span<const WELL_KNOWN_SID_TYPE> accounts);
// Whether the process's own account, its default owner, SYSTEM or the Administrators own it: whoever else made it
// could hold it, or let anyone do so.
bool isOwnedByProcessOrSystem(HANDLE object);

}  // namespace vornik
