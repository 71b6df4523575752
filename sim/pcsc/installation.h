// Makes a server answer this process's PC/SC calls, for as long as the object lives.
#pragma once

#include <stdexcept>

#include "sim/pcsc/messages.h"

namespace sim {

class PcscInstallation {
 public:
  // Throws when the process has the real winscard.dll: the simulation never goes near a real reader.
  explicit PcscInstallation(PcscServer& server)
      : setServer_(reinterpret_cast<SetPcscServer*>(
            reinterpret_cast<void*>(GetProcAddress(LoadLibraryA("winscard.dll"), kSetPcscServerExport)))) {
    if (setServer_ == nullptr) throw std::runtime_error("the simulated winscard.dll is not the one that was loaded");
    setServer_(&server);
  }
  ~PcscInstallation() { setServer_(nullptr); }

  PcscInstallation(const PcscInstallation&) = delete;
  PcscInstallation& operator=(const PcscInstallation&) = delete;

 private:
  SetPcscServer* setServer_;
};

}  // namespace sim
