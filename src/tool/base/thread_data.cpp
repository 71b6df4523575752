#include "tool/base/thread_data.h"

#include <windows.h>

#include <atomic>

#include "tool/base/error_map.h"
#include "tool/base/lock.h"
#include "tool/base/scope_exit.h"

namespace vornik {
namespace {

constinit std::atomic<DWORD> tlsSlot = TLS_OUT_OF_INDEXES;
constinit ThreadCleanup threadCleanup = nullptr;

// Every record is also in this list, so that an unload finds those of threads that go on running.
constinit CriticalSection threadsLock;
constinit Immortal<List<THREAD_DATA>> threads;

THREAD_DATA* createThreadData() {
  const ScopeExit keepLastError([error = GetLastError()] { SetLastError(error); });
  auto thread = makeOwned<THREAD_DATA>();
  if (!thread || !TlsSetValue(tlsSlot, thread.get())) return nullptr;
  thread->threadId = GetCurrentThreadId();
  const LockGuard lock(threadsLock);
  return &threads->pushBack(std::move(thread));
}

constexpr bool exists(ThreadSlot slot) { return slot >= 0 && slot < kThreadSlotCount; }

void rememberError(uint32_t code) {
  if (code != 0) threadDataSetInt(kThreadSlotLastError, code);
}

}  // namespace

Status threadDataInit(ThreadCleanup cleanup) {
  threadCleanup = cleanup;
  threadsLock.create();
  tlsSlot = TlsAlloc();
  return tlsSlot == TLS_OUT_OF_INDEXES ? kErrNoMemory : kOk;
}

void threadDataDetach() {
  THREAD_DATA* const thread = findThreadData();
  if (!thread) return;
  threadCleanup(*thread);
  TlsSetValue(tlsSlot, nullptr);
  const LockGuard lock(threadsLock);
  threads->remove(*thread);
}

void threadDataFinal() {
  const DWORD slot = tlsSlot.exchange(TLS_OUT_OF_INDEXES);
  for (THREAD_DATA& thread : *threads) threadCleanup(thread);
  threads->clear();
  if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
  threadsLock.destroy();
  threadCleanup = nullptr;
}

THREAD_DATA* findThreadData() {
  if (tlsSlot == TLS_OUT_OF_INDEXES) return nullptr;
  const DWORD error = GetLastError();  // TlsGetValue clears it
  void* const thread = TlsGetValue(tlsSlot);
  SetLastError(error);
  return static_cast<THREAD_DATA*>(thread);
}

THREAD_DATA* getThreadData() {
  if (THREAD_DATA* const thread = findThreadData()) return thread;
  return tlsSlot == TLS_OUT_OF_INDEXES ? nullptr : createThreadData();
}

void threadDataSetInt(ThreadSlot slot, uint32_t value) {
  if (!exists(slot)) return;
  if (THREAD_DATA* const thread = getThreadData()) thread->slots[slot] = value;
}

uint32_t threadDataGetInt(ThreadSlot slot) {
  const THREAD_DATA* const thread = findThreadData();
  return thread && exists(slot) ? thread->slots[slot] : 0;
}

Status setLastWin32Error(uint32_t code) {
  rememberError(code);
  return mapWin32Error(code);
}

Status setLastSCardError(uint32_t code) {
  rememberError(code);
  return mapSCardError(code);
}

Status lastWin32Failure() {
  const DWORD error = GetLastError();
  return error == ERROR_SUCCESS ? kErrUnexpected : setLastWin32Error(error);
}

}  // namespace vornik
