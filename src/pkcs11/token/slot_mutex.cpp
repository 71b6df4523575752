#include "pkcs11/token/slot_mutex.h"

#include <windows.h>

#include <atomic>

#include "pkcs11/token/token.h"
#include "tool/base/clock.h"
#include "tool/base/format.h"
#include "tool/base/memory.h"
#include "tool/base/module.h"
#include "tool/base/thread_data.h"
#include "tool/base/vector.h"
#include "tool/host/object_security.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"PKCS11.thread"};

constexpr size_t kNameRoom = 8;  // that a mutex's name once took beside the reader's
constexpr DWORD kRoundMs = 100;

constinit std::atomic<int> cmSlotLockCounter = 0;  // only traced

// One reader's mutex, and how many tokens hold it.
struct ReaderMutex {
  PathString reader;
  KernelHandle mutex;
  size_t holders = 0;
};

// Under the module lock. Emptied, its storage too, when the last token lets go.
constinit Immortal<Vector<ReaderMutex>> readerMutexes;

ReaderMutex* findReader(std::string_view reader) {
  for (ReaderMutex& entry : *readerMutexes) {
    if (entry.reader.view() == reader) return &entry;
  }
  return nullptr;
}

// The reader's mutex, made when the reader has none; null on failure, with the Win32 error.
HANDLE holdReaderMutex(std::string_view reader, Status& rv) {
  const ModuleLockGuard lock;
  if (ReaderMutex* const found = findReader(reader)) {
    ++found->holders;
    return found->mutex.get();
  }
  KernelHandle mutex;
  {
    const ProcessIdentity asProcess;  // it serves the process, whomever the thread acts for
    mutex.reset(CreateMutexA(nullptr, FALSE, nullptr));
  }
  if (!mutex) {
    rv = lastWin32Failure();
    return nullptr;
  }
  const HANDLE held = mutex.get();
  rv = readerMutexes->pushBack({.reader = PathString(reader), .mutex = std::move(mutex), .holders = 1});
  return rv == kOk ? held : nullptr;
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

void dropSlotMutex(void* mutex) {
  const ModuleLockGuard lock;
  Vector<ReaderMutex>& entries = *readerMutexes;
  ReaderMutex* const entry = std::ranges::find(entries, mutex, [](const ReaderMutex& e) { return e.mutex.get(); });
  if (entry == entries.end() || --entry->holders > 0) return;
  entries.erase(entry);
  if (entries.empty()) entries.clear();
}

Status cmSlotMutexCreate(PkcsToken& token) {
  const TraceScope trace(kModule);
  return trace.run([&] {
    trace.dec("pid", GetCurrentProcessId()).message("PID");
    if (token.slot.name.size() + kNameRoom > kMaxPath) return CKR_ARGUMENTS_BAD;
    Status rv = kOk;
    SlotMutex mutex(holdReaderMutex(token.slot.name.view(), rv));
    if (!mutex) return rv;
    token.minidriver_slot_mutex = std::move(mutex);
    cmSlotLockCounter = 0;
    traceMutex(trace.str("mName", token.slot.name.c_str()), token);
    return kOk;
  });
}

Status cmSlotMutexLock(PkcsToken& token) { return withMutex(TraceScope(kModule), token, +1, acquire); }
Status cmSlotMutexUnlock(PkcsToken& token) { return withMutex(TraceScope(kModule), token, -1, release); }

}  // namespace vornik
