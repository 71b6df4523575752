// Kernel objects as another account's process makes or takes them: with an owner of its choice, and open to anyone.
#pragma once

#include <windows.h>

#include <string>
#include <thread>

#include "sim/handle.h"

namespace sim {

// Owned by `owner` (as SDDL writes an account), with full access for everyone.
class OpenSecurity {
 public:
  explicit OpenSecurity(const std::string& owner);
  ~OpenSecurity() { LocalFree(attributes_.lpSecurityDescriptor); }
  OpenSecurity(const OpenSecurity&) = delete;
  OpenSecurity& operator=(const OpenSecurity&) = delete;

  SECURITY_ATTRIBUTES* get() { return &attributes_; }

 private:
  SECURITY_ATTRIBUTES attributes_{sizeof attributes_, nullptr, FALSE};
};

// A named mutex, made with that owner when nobody has made it yet, and held on a thread of its own until the object
// dies, as a process that never lets go.
class HeldMutex {
 public:
  HeldMutex(const std::string& name, const std::string& owner);
  ~HeldMutex();
  HeldMutex(const HeldMutex&) = delete;
  HeldMutex& operator=(const HeldMutex&) = delete;

 private:
  const Handle mutex_;
  const Handle letGo_;
  std::thread holder_;
};

}  // namespace sim
