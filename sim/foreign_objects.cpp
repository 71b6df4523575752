#include "sim/foreign_objects.h"

#include <sddl.h>

namespace sim {

OpenSecurity::OpenSecurity(const std::string& owner) {
  const std::string sddl = "O:" + owner + "G:" + owner + "D:(A;;GA;;;WD)";
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                            &attributes_.lpSecurityDescriptor, nullptr)) {
    throwWindowsError(sddl);
  }
}

HeldMutex::HeldMutex(const std::string& name, const std::string& owner)
    : mutex_(own(CreateMutexA(OpenSecurity(owner).get(), FALSE, name.c_str()), name.c_str())),
      letGo_(own(CreateEventA(nullptr, TRUE, FALSE, nullptr), "an event")) {
  const Handle held(own(CreateEventA(nullptr, TRUE, FALSE, nullptr), "an event"));
  holder_ = std::thread([this, &held] {
    WaitForSingleObject(mutex_.get(), INFINITE);
    SetEvent(held.get());
    WaitForSingleObject(letGo_.get(), INFINITE);
    ReleaseMutex(mutex_.get());
  });
  WaitForSingleObject(held.get(), INFINITE);
}

HeldMutex::~HeldMutex() {
  SetEvent(letGo_.get());
  holder_.join();
}

}  // namespace sim
