#include "tool/base/lock.h"

#include <windows.h>

namespace vornik {
namespace {

CRITICAL_SECTION* asNative(std::array<std::byte, sizeof(CRITICAL_SECTION)>& storage) {
  return reinterpret_cast<CRITICAL_SECTION*>(storage.data());
}

}  // namespace

void CriticalSection::create() { InitializeCriticalSection(asNative(native_)); }
void CriticalSection::destroy() { DeleteCriticalSection(asNative(native_)); }

void CriticalSection::enter() { EnterCriticalSection(asNative(native_)); }
void CriticalSection::leave() { LeaveCriticalSection(asNative(native_)); }

}  // namespace vornik
