// Whom the objects that the library makes belong to, and who made the ones that it finds by name.
#pragma once

#include <windows.h>

#include <span>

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

// Whether one of those accounts owns the kernel object. False when its owner cannot be read.
bool isOwnedByAny(HANDLE object, std::span<const WELL_KNOWN_SID_TYPE> accounts);

}  // namespace vornik
