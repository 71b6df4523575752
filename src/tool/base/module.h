// The library as a loaded module: its handle, the stage of its life, its lock and its version.
#pragma once

#include <cstdint>

#include "tool/base/format.h"
#include "tool/base/lock.h"
#include "tool/base/status.h"

struct HINSTANCE__;

namespace vornik {

// The stages, which only the attach and detach sequences announce.
void moduleBeginAttach(HINSTANCE__* instance);
void moduleEndAttach(Status result);
void moduleBeginDetach();
void moduleFinal();

// For dialogs and resources.
HINSTANCE__* moduleInstance();

// True until process attach has finished. The loader's lock is held then, so no provider may be loaded.
bool moduleIsAttaching();
// True once process detach has begun. Other libraries may be gone by then.
bool moduleIsDetaching();

// kOk, or why the attach was incomplete. Settings may be missing then, so no card may be bound.
Status moduleAttachStatus();

// The module-wide lock, which its owner may take again.
void moduleLock();
void moduleUnlock();

class ModuleLockGuard : LockGuard {
 public:
  ModuleLockGuard();
};

// Keeps the library loaded until the process ends.
void pinModule();

struct ModuleVersion {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t build = 0;
  uint16_t revision = 0;
};

// The file version in the library's version resource; zeros when that cannot be read.
ModuleVersion getModuleVersion();

}  // namespace vornik
