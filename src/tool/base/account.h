// Whom the thread acts for, and who owns an object.
#pragma once

#include <windows.h>

#include <aclapi.h>

#include <span>

#include "tool/base/bytes.h"
#include "tool/base/format.h"
#include "tool/base/unique_handle.h"

namespace vornik {

// A SID in a block of its own; invalid when it could not be read.
struct AccountSid {
  alignas(SID) ByteArray<SECURITY_MAX_SID_SIZE> bytes{};

  bool isValid() const;
  PSID get() const { return const_cast<uint8_t*>(bytes.data()); }  // the calls take no const, and change nothing
  bool operator==(PSID sid) const;
};

// The account of the thread's impersonation, else the process's, which is read once. Invalid when neither can be read.
AccountSid actingAccount();

// "S-1-5-...", or empty for an invalid SID. The longest, of fifteen parts after its authority, has 183 characters.
using SidText = FixedString<184>;
SidText sidText(const AccountSid& account);

// The owner that an object's security names. The handle needs the right to read the object's security.
class ObjectOwner {
 public:
  ObjectOwner(HANDLE object, SE_OBJECT_TYPE type);

  // False for all when the owner could not be read.
  bool isAnyOf(std::span<const WELL_KNOWN_SID_TYPE> accounts) const;
  // 0, or the Win32 error of the reading.
  DWORD error() const { return error_; }

  // Whether `account` (the one that the thread acts for), the system or the administrators own it: nobody else can
  // have made it, or can have given it to one of them.
  bool isAccountOrSystem(const AccountSid& account) const;

 private:
  PSID owner_ = nullptr;
  DWORD error_ = ERROR_SUCCESS;
  UniqueHandle<void*, LocalFree> descriptor_;  // which holds the owner
};

}  // namespace vornik
