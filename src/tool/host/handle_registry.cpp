#include "tool/host/handle_registry.h"

#include "tool/base/format.h"
#include "tool/base/hash_table.h"
#include "tool/base/lock.h"
#include "tool/base/rand.h"

namespace vornik {
namespace {

// A type name may hold a whole reader name, and two readers must not come to share a key by its being cut.
using HandleKey = FixedString<2 * kMaxPath>;

constexpr uint32_t kLowestPkcsHandle = 255;

struct HANDLE_REGISTRY {
  CriticalSection lock;
  HASH_TABLE<void*> objects;
  uint16_t pkcsCounter = 0;
};

constinit Immortal<HANDLE_REGISTRY> registry;

HandleKey keyOf(const char* type, uint32_t handle) { return HandleKey::format("%s_%08lx", type, handle); }

void handlesDeleteKey(const HandleKey& key) {
  const LockGuard lock(registry->lock);
  htDelete(registry->objects, key.view());
}

}  // namespace

void handlesInit() { registry->lock.create(); }

void handlesFree() {
  htFree(registry->objects);
  registry->lock.destroy();
}

void* handleFind(const char* type, uint32_t handle) {
  const HandleKey key = keyOf(type, handle);
  const LockGuard lock(registry->lock);
  void* const* const object = htFind(registry->objects, key.view());
  return object ? *object : nullptr;
}

Status handleRegister(const char* type, uint32_t handle, void* object) {
  const HandleKey key = keyOf(type, handle);
  const LockGuard lock(registry->lock);
  return htInsert(registry->objects, key.view(), object);
}

void handleUnregister(const char* type, uint32_t handle) { handlesDeleteKey(keyOf(type, handle)); }

uint32_t handleNewPkcs() {
  const LockGuard lock(registry->lock);
  for (;;) {
    const uint32_t handle = toolRand() << 16 | ++registry->pkcsCounter;
    if (handle >= kLowestPkcsHandle && !handleFind(kHandleTypePkcsHandle, handle)) return handle;
  }
}

}  // namespace vornik
