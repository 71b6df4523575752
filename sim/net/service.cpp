#include "sim/net/service.h"

namespace sim::net {
namespace {

void checkKeySize(const Model& model, size_t bits) {
  demand(bits >= model.minRsaBits && bits <= model.maxRsaBits && bits % kKeyBitsStep == 0, kBadArgument,
         "bad key size");
}

}  // namespace

size_t Storage::memoryUsed() const {
  size_t used = files.memoryUsed() + containers.memoryUsed();
  for (const auto& [address, value] : hostData) used += value.size();
  return used;
}

void Service::requireWritable() const { demand(!storage.readOnly, kUnauthorized, "card is read-only"); }

void Service::requireKeyManager() const {
  requireWritable();
  roles.requireAny(kUserBit | kAdminBit);
}

void Service::generateKeyPair(uint8_t index, KeySpec spec, size_t bits) {
  requireKeyManager();
  checkKeySize(model, bits);
  storage.containers.store(index, spec, {.key = RsaKey::generate(bits), .generated = true});
}

void Service::importKeyPair(uint8_t index, KeySpec spec, const RsaKey& key) {
  requireKeyManager();
  demand(storage.importAllowed, kUnauthorized, "import not allowed");
  checkKeySize(model, key.size() * 8);
  storage.containers.store(index, spec, {.key = key, .generated = false});
}

}  // namespace sim::net
