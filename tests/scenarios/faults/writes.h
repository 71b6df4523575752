// The ways in which programs change one object of a card.
#pragma once

#include <ostream>
#include <span>

#include "tests/scenarios/faults/errands.h"

namespace support {

inline constexpr char kSpareDirectory[] = "spare";
inline constexpr char kNewDirectory[] = "extra";
inline constexpr char kPrivateFile[] = "mscp/secret";
inline constexpr char kNewFile[] = "mscp/new";
inline constexpr char kNewCertificateFile[] = "mscp/ksc00";
inline constexpr char kContainerMapFile[] = "mscp/cmapfile";
inline constexpr char kRootsFile[] = "mscp/msroots";
inline constexpr sim::KeySlot kNeighbourKey{kRsaKey.container, AT_SIGNATURE};
inline constexpr sim::KeySlot kNewKey{kFreeContainer, AT_KEYEXCHANGE};

// Whatever a write may touch.
inline constexpr const char* kSurveyedFiles[] = {
    "cardcf", kContainerMapFile, kRootsFile, kNoteFile, kPrivateFile, kNewFile, kCertificateFile, kNewCertificateFile};
inline constexpr sim::KeySlot kSurveyedKeys[] = {kRsaKey, kNeighbourKey, kAgreementKey, kNewKey};

// Adds to `furnish` a private file, an empty directory, and more files than one command can list.
void furnishForWrites(sim::Provider& provider, const sim::Model& model);

// The user is logged in when it runs. It can be run again after a failure, and then finishes its work.
struct Write {
  struct World {
    sim::Provider& provider;
    const sim::Model& model;
    sim::InspectableCard& card;
  };

  const char* name;
  const char* object;  // how the name of a fact that it changes begins
  sim::ResultCode (*run)(const World&);
  bool (*suits)(const sim::Model&) = [](const sim::Model&) { return true; };
  void (*arrange)(const World&) = [](const World&) {};
  sim::ResultCode (*firstHalf)(const World&) = nullptr;  // where the second half undoes some of its changes
};

std::span<const Write> writes();

}  // namespace support
