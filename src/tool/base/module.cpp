#include "tool/base/module.h"

#include <windows.h>

#include <atomic>

#include "tool/base/buffer.h"
#include "tool/base/once.h"

namespace vornik {
namespace {

constexpr char kDefaultFileName[] = "vornik.dll";

constinit std::atomic<HINSTANCE> instanceHandle = nullptr;
constinit std::atomic<bool> attaching = true;
constinit std::atomic<bool> detaching = false;
constinit std::atomic<Status> attachStatus = kOk;
constinit std::atomic<bool> pinned = false;
constinit CriticalSection moduleSection;
constinit Lazy<ModuleVersion> moduleVersion;

PathString modulePath() {
  PathString path;
  const DWORD length = GetModuleFileNameA(moduleInstance(), path.storage().data(), kMaxPath);
  return length == 0 || length >= kMaxPath ? PathString(kDefaultFileName) : path;
}

ModuleVersion readModuleVersion() {
  const PathString path = modulePath();
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
  Buffer resource;
  if (size == 0 || resource.allocate(size) != kOk) return {};
  if (!GetFileVersionInfoA(path.c_str(), 0, size, resource.data())) return {};

  void* root = nullptr;
  UINT rootSize = 0;
  if (!VerQueryValueA(resource.data(), "\\", &root, &rootSize) || rootSize < sizeof(VS_FIXEDFILEINFO)) return {};
  const auto& info = *static_cast<const VS_FIXEDFILEINFO*>(root);
  return {HIWORD(info.dwFileVersionMS), LOWORD(info.dwFileVersionMS), HIWORD(info.dwFileVersionLS),
          LOWORD(info.dwFileVersionLS)};
}

}  // namespace

void moduleBeginAttach(HINSTANCE instance) {
  instanceHandle = instance;
  attaching = true;
  detaching = false;
  moduleSection.create();
}

void moduleEndAttach(Status result) {
  attachStatus.store(result);
  attaching = false;
}

void moduleBeginDetach() { detaching = true; }
void moduleFinal() { moduleSection.destroy(); }

HINSTANCE moduleInstance() { return instanceHandle; }
bool moduleIsAttaching() { return attaching; }
bool moduleIsDetaching() { return detaching; }
Status moduleAttachStatus() { return attachStatus; }

void moduleLock() { moduleSection.enter(); }
void moduleUnlock() { moduleSection.leave(); }
ModuleLockGuard::ModuleLockGuard() : LockGuard(moduleSection) {}

void pinModule() {
  if (pinned) return;
  constexpr DWORD kFlags = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  HMODULE self = nullptr;
  GetModuleHandleExA(kFlags, reinterpret_cast<const char*>(&pinned), &self);  // any address inside the module will do
  pinned = true;
}

ModuleVersion getModuleVersion() { return moduleVersion.get(readModuleVersion); }

}  // namespace vornik
