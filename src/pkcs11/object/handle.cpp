#include "pkcs11/object/handle.h"

#include "tool/base/assertion.h"
#include "tool/base/module.h"
#include "tool/host/handle_registry.h"

namespace vornik {
namespace {

constexpr uint32_t kHandleMask = 0x0FFFFFFF;

// Under the module lock.
constinit Immortal<List<PkcsHandle>> handles;

}  // namespace

uint32_t pkcsHandleNew() {
  const ModuleLockGuard lock;
  auto entry = makeOwned<PkcsHandle>();
  if (!entry) return 0;
  while (entry->handle == 0 || pkcsHandleFind(entry->handle)) entry->handle = handleNewPkcs() & kHandleMask;
  if (handleRegister(kHandleTypePkcsHandle, entry->handle, entry.get()) != kOk) return 0;
  return handles->pushBack(std::move(entry)).handle;
}

PkcsHandle* pkcsHandleFind(uint32_t handle) {
  if (handle == 0) return nullptr;
  auto* const entry = static_cast<PkcsHandle*>(handleFind(kHandleTypePkcsHandle, handle));
  coreAssert(!entry || entry->handle == handle, "PKCS11\\PkcsHandle", "h->handle==handle");
  return entry;
}

void pkcsHandleFree(uint32_t handle) {
  const ModuleLockGuard lock;
  if (PkcsHandle* const entry = pkcsHandleFind(handle)) {
    handleUnregister(kHandleTypePkcsHandle, handle);
    handles->remove(*entry);
  }
}

}  // namespace vornik
