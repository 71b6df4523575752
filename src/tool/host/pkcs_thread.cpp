#include "tool/host/pkcs_thread.h"

#include <windows.h>

#include "tool/base/module.h"
#include "tool/host/handle_registry.h"

namespace vornik {
namespace {

// The module lock guards the list.
constinit Immortal<List<PkcsThread>> workers;
constinit std::atomic<size_t> allCount = 0;
constinit std::atomic<size_t> liveCount = 0;

void freeWorker(PkcsThread& worker) {
  // A later thread may have been given the same id, and its registration must stay.
  if (handleFind(kHandleTypePkcsThread, worker.threadId) == &worker) {
    handleUnregister(kHandleTypePkcsThread, worker.threadId);
  }
  workers->remove(worker);
  --allCount;
}

void purgeEnded() {
  for (auto next = workers->begin(); next != workers->end();) {
    if (PkcsThread& worker = *next++; worker.thread == nullptr) freeWorker(worker);
  }
}

PkcsThread* createWorker(THREAD_DATA& thread) {
  auto worker = makeOwned<PkcsThread>();
  if (!worker) return nullptr;
  worker->threadId = thread.threadId;
  worker->semaphore.reset(CreateSemaphoreA(nullptr, 0, MAXLONG, nullptr));
  worker->thread = &thread;

  const ModuleLockGuard lock;
  if (liveCount < allCount * 3 / 4) purgeEnded();
  handleUnregister(kHandleTypePkcsThread, thread.threadId);
  if (handleRegister(kHandleTypePkcsThread, thread.threadId, worker.get()) != kOk) return nullptr;
  ++liveCount;
  ++allCount;
  return &workers->pushBack(std::move(worker));
}

}  // namespace

PkcsThread* getPkcsThread() {
  THREAD_DATA* const thread = getThreadData();
  if (!thread) return nullptr;
  if (!thread->pkcsThread) thread->pkcsThread = createWorker(*thread);
  return thread->pkcsThread;
}

void detachPkcsThread(THREAD_DATA& thread) {
  PkcsThread* const worker = std::exchange(thread.pkcsThread, nullptr);
  if (!worker) return;
  --liveCount;
  worker->thread = nullptr;  // last, since another thread may free the record from here on
}

void freePkcsThreads() {
  workers->clear();
  allCount = 0;
}

}  // namespace vornik
