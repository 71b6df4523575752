#include "tool/host/object_security.h"

#include "tool/base/account.h"
#include "tool/trace/trace.h"

namespace vornik {

ProcessIdentity::ProcessIdentity() {
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, impersonation_.put())) return;  // none
  if (!RevertToSelf()) impersonation_.reset();  // then it goes on as the caller, and nothing is to be restored
}

ProcessIdentity::~ProcessIdentity() {
  if (impersonation_ && !SetThreadToken(nullptr, impersonation_.get())) {
    kTrace.hex("rv", GetLastError()).message("SetThreadToken failed");
  }
}

bool isOwnedByAny(HANDLE object, std::span<const WELL_KNOWN_SID_TYPE> accounts) {
  const ObjectOwner owner(object, SE_KERNEL_OBJECT);
  if (owner.error() != ERROR_SUCCESS) kTrace.hex("rv", owner.error()).message("GetSecurityInfo failed");
  return owner.isAnyOf(accounts);
}

}  // namespace vornik
