#include "pkcs11/token/slot_mutex.h"

#include <windows.h>

#include <atomic>

#include "pkcs11/token/token.h"
#include "tool/base/clock.h"
#include "tool/base/folders.h"
#include "tool/host/object_security.h"
#include "tool/host/process.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"PKCS11.thread"};

constexpr char kGlobalPrefix[] = "Global\\";
constexpr DWORD kRoundMs = 100;

constinit std::atomic<int> cmSlotLockCounter = 0;  // only traced

PathString mutexName(const PKCS_SLOT& slot) {
  auto name = PathString::format("%ld_%s", GetCurrentProcessId(), slot.name.c_str());
  std::ranges::replace(name.storage(), '\\', '_');
  // The browser's sandbox cannot reach the global namespace.
  return PathString(isEdgeContentProcess() ? "" : kGlobalPrefix).append(name.view());
}

void traceMutex(const Trace& trace, const PkcsToken& token) {
  trace.handle("token->minidriver_slot_mutex", token.minidriver_slot_mutex.get());
}

// Runs `operation` on the token's mutex, and counts `change` when it succeeds.
template <class Operation>
Status withMutex(const TraceScope& trace, const PkcsToken& token, int change, Operation operation) {
  traceMutex(trace, token);
  return trace.run([&] {
    if (!token.minidriver_slot_mutex) return CKR_ARGUMENTS_BAD;
    TRY(operation(token.minidriver_slot_mutex.get()));
    trace.dec("cmSlotLockCounter", cmSlotLockCounter += change);
    return kOk;
  });
}

Status acquire(HANDLE mutex) {
  DWORD result = WAIT_TIMEOUT;
  while ((result = WaitForSingleObject(mutex, kRoundMs)) == WAIT_TIMEOUT) {
    kTrace.message("Sleep+1");
    toolSleepMs(kRoundMs);
  }
  if (result != WAIT_ABANDONED) return static_cast<Status>(result);
  kTrace.message("Mutex abandoned");
  return kOk;
}

Status release(HANDLE mutex) { return ReleaseMutex(mutex) ? kOk : static_cast<Status>(GetLastError()); }

}  // namespace

Status cmSlotMutexCreate(PkcsToken& token) {
  const TraceScope trace(kModule);
  return trace.run([&] {
    trace.dec("pid", GetCurrentProcessId()).message("PID");
    if (token.slot.name.size() + sizeof kGlobalPrefix > kMaxPath) return CKR_ARGUMENTS_BAD;
    const PathString name = mutexName(token.slot);

    // Whoever could open it could hold it, and stop every card operation of this process.
    trace.message("Set process access");
    SecurityAttributes security;
    TRY(makeProcessOnlySecurity(security, MUTEX_ALL_ACCESS));
    KernelHandle mutex;
    {
      const ProcessIdentity asProcess;  // a caller we impersonate has no access to it, and must not own it
      mutex.reset(CreateMutexA(security.get(), FALSE, name.c_str()));
      if (!mutex) return static_cast<Status>(GetLastError());
      // An account that made it first chose who may open it.
      if (GetLastError() == ERROR_ALREADY_EXISTS && !isOwnedByProcessOrSystem(mutex.get())) {
        trace.str("mName", name.c_str()).message("The mutex belongs to another account");
        return static_cast<Status>(ERROR_ACCESS_DENIED);
      }
    }

    token.minidriver_slot_mutex = std::move(mutex);
    cmSlotLockCounter = 0;
    traceMutex(trace.str("mName", name.c_str()), token);
    return kOk;
  });
}

Status cmSlotMutexLock(PkcsToken& token) { return withMutex(TraceScope(kModule), token, +1, acquire); }
Status cmSlotMutexUnlock(PkcsToken& token) { return withMutex(TraceScope(kModule), token, -1, release); }

}  // namespace vornik
