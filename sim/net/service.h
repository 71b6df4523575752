// The state of the card module service, on which its methods work.
#pragma once

#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "sim/models.h"
#include "sim/net/containers.h"
#include "sim/net/file_system.h"
#include "sim/net/roles.h"
#include "sim/net/session_keys.h"

namespace sim::net {

inline constexpr size_t kKeyBitsStep = 256;

// What takes up the card's memory. A call that fails, or that needs more than there is, leaves it as it was.
struct Storage {
  FileSystem files;
  Containers containers;
  std::map<std::pair<uint8_t, uint8_t>, Bytes> hostData = {};  // properties that are only kept, by number and flags
  bool readOnly = false;
  bool importAllowed = true;
  bool importChangeAllowed = true;

  size_t memoryUsed() const;
};

// Refusals are thrown.
struct Service {
  Model model;
  Roles roles;
  SessionKeys sessionKeys;
  Storage storage;
  // Methods of its version that this service was built without, by name: it answers them as it does unknown ones.
  std::set<std::string_view> missingMethods = {};

  size_t freeMemory() const { return model.memory - storage.memoryUsed(); }

  void requireWritable() const;
  // Containers are managed by the user or the administrator, on a card that is writable.
  void requireKeyManager() const;

  void generateKeyPair(uint8_t index, KeySpec spec, size_t bits);
  void importKeyPair(uint8_t index, KeySpec spec, const RsaKey& key);
};

}  // namespace sim::net
