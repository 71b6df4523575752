#include "tool/host/service_pipe.h"

#include <windows.h>

#include <optional>

#include "tool/base/byte_reader.h"
#include "tool/base/byte_writer.h"
#include "tool/base/clock.h"
#include "tool/base/file.h"
#include "tool/base/module.h"
#include "tool/base/once.h"
#include "tool/base/scope_exit.h"
#include "tool/base/text.h"
#include "tool/base/wait_budget.h"
#include "tool/host/object_security.h"
#include "tool/host/service_server.h"
#include "tool/host/session.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr char kLiveMutexName[] = R"(Global\3B9D0E47-A2C5-4F81-9E6D-5C07B41AF238_VKSRV_LIVE)";
constexpr char kClientMutexName[] = R"(Global\3B9D0E47-A2C5-4F81-9E6D-5C07B41AF238_VKSRV_MUTEX)";
constexpr char kPipeName[] = R"(\\.\pipe\3B9D0E47-A2C5-4F81-9E6D-5C07B41AF238_VKSRV_PIPE)";

// Anyone can make the mutexes and the pipe while the service is down, and PINs go through the pipe. Only these
// accounts can make objects that they own.
constexpr WELL_KNOWN_SID_TYPE kTrustedOwners[] = {WinLocalSystemSid, WinLocalServiceSid, WinNetworkServiceSid,
                                                  WinBuiltinAdministratorsSid};

// Every client may take the turn, and the pipe's instance, and any of them may keep it; a server may take a request
// and never answer. A request waits for all of them within the call's budget, and after a wait in vain the service
// counts as absent for a while.
constinit Contested service;

// Opened under the module lock, and kept.
constinit Immortal<KernelHandle> liveMutex;    // the service holds it while it runs
constinit Immortal<KernelHandle> clientMutex;  // a client holds it during a request
constinit Lazy<PathString> clientName;

PathString findClientName() { return isRemoteSession() ? getSessionClientName(getProcessSessionId()) : PathString(); }

bool hasTrustedOwner(HANDLE object, const char* traceName, const char* name) {
  if (isOwnedByAny(object, kTrustedOwners)) return true;
  kTrace.str(traceName, name).message("The owner is not trusted");
  return false;
}

// Null while the service has not made the mutex, or when another account has.
HANDLE openOnce(KernelHandle& mutex, const char* name, const char* traceName) {
  const ModuleLockGuard lock;
  if (!mutex) {
    // Reading its owner needs READ_CONTROL.
    mutex.reset(OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL, FALSE, name));
    if (!mutex) kTrace.str(traceName, name).hex("rv2", GetLastError()).message("OpenMutex failed");
    if (mutex && !hasTrustedOwner(mutex.get(), traceName, name)) mutex.reset();
  }
  return mutex.get();
}

constexpr bool isAcquired(DWORD waitResult) { return waitResult == WAIT_OBJECT_0 || waitResult == WAIT_ABANDONED; }

Status timedOut(const char* traceName, const char* name, const char* message) {
  kTrace.str(traceName, name).message(message);
  service.markAbsent();
  return kErrNoService;
}

// Tries once even when no time is left.
KernelHandle openPipe(int64_t deadline) {
  // The server may learn who we are, but cannot act as us. Every transfer has a deadline.
  constexpr DWORD kFlags = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION | FILE_FLAG_OVERLAPPED;
  for (;;) {
    KernelHandle pipe =
        adoptFile(CreateFileA(kPipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, kFlags, nullptr));
    if (pipe) return pipe;
    if (const DWORD error = GetLastError(); error != ERROR_PIPE_BUSY) {
      kTrace.str("VKSRV_PIPE", kPipeName).hex("rv", error).message("CreateFile failed");
      return {};
    }
    const uint32_t left = msUntil(deadline);
    if (left == 0) break;
    if (!WaitNamedPipeA(kPipeName, left) && GetLastError() != ERROR_SEM_TIMEOUT) {
      kTrace.str("VKSRV_PIPE", kPipeName).message("WaitNamedPipe failed");
      return {};
    }
  }
  ignoreStatus(timedOut("VKSRV_PIPE", kPipeName, "WaitNamedPipe timed out"));
  return {};
}

// Runs `start(pipe, io)`, a ReadFile or WriteFile on the request's pipe, to its end by the request's deadline. The
// count moved; nothing on failure or when the time is up. A message that is longer than asked has been read as far as
// it fits.
template <class Start>
std::optional<size_t> transfer(PkcsThread& worker, const char* late, Start start) {
  // One event serves all transfers of the thread, since each ReadFile or WriteFile resets it as it starts.
  if (!worker.transferDone) worker.transferDone.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!worker.transferDone) return std::nullopt;
  const HANDLE done = worker.transferDone.get();
  const HANDLE pipe = worker.pipe.get();
  OVERLAPPED io{};
  io.hEvent = done;
  const bool finished = start(pipe, io);
  if (!finished && GetLastError() != ERROR_IO_PENDING && GetLastError() != ERROR_MORE_DATA) return std::nullopt;
  DWORD count = 0;
  if (!finished && GetLastError() == ERROR_IO_PENDING &&
      WaitForSingleObject(done, msUntil(worker.deadline)) != WAIT_OBJECT_0) {
    CancelIoEx(pipe, &io);
    GetOverlappedResult(pipe, &io, &count, TRUE);  // the buffer and `io` must outlive the transfer
    ignoreStatus(timedOut("VKSRV_PIPE", kPipeName, late));
    return std::nullopt;
  }
  if (!GetOverlappedResult(pipe, &io, &count, FALSE) && GetLastError() != ERROR_MORE_DATA) return std::nullopt;
  return count;
}

Status srvWrite(PkcsThread& worker, ByteView bytes) {
  if (bytes.empty()) return kOk;
  const auto moved = transfer(worker, "Not taken in time", [&](HANDLE pipe, OVERLAPPED& io) {
    return WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &io) != FALSE;
  });
  return moved == bytes.size() ? kOk : kErrNoService;
}

// The client mutex is held. Nothing is sent before the server is known to be the installed service.
Status srvConnect(PkcsThread& worker, SRV_OPCODE opcode) {
  worker.pipe = openPipe(worker.deadline);
  if (!worker.pipe || !hasTrustedOwner(worker.pipe.get(), "VKSRV_PIPE", kPipeName)) return kErrNoService;
  if (!isInstalledServiceServer(worker.pipe.get())) return kErrNoService;
  DWORD mode = PIPE_READMODE_MESSAGE;
  SetNamedPipeHandleState(worker.pipe.get(), &mode, nullptr, nullptr);
  return srvWriteInt(worker, static_cast<uint32_t>(opcode));
}

}  // namespace

Status srvIsRunning() {
  const HANDLE live = openOnce(*liveMutex, kLiveMutexName, "VKSRV_LIVE");
  if (!live) return kErrNoService;
  const DWORD result = WaitForSingleObject(live, 0);
  if (result == WAIT_TIMEOUT) return kOk;
  if (isAcquired(result)) ReleaseMutex(live);
  kTrace.str("VKSRV_LIVE", kLiveMutexName).hex("rv2", result).message("WaitMutex failed");
  return kErrNoService;
}

Status srvBeginRequest(PkcsThread& worker, SRV_OPCODE opcode, const char* key, int64_t deadline) {
  const PathString& client = clientName.get(findClientName);
  if (service.isAbsent()) {
    kTrace.message("The service kept a request waiting a moment ago");
    return kErrNoService;
  }
  TRY(srvIsRunning());
  const HANDLE turn = openOnce(*clientMutex, kClientMutexName, "VKSRV_MUTEX");
  if (!turn) return kErrNoService;
  worker.deadline = deadline;
  if (const DWORD result = WaitForSingleObject(turn, msUntil(worker.deadline)); !isAcquired(result)) {
    if (result == WAIT_TIMEOUT) return timedOut("VKSRV_MUTEX", kClientMutexName, "WaitMutex timed out");
    kTrace.str("VKSRV_MUTEX", kClientMutexName).hex("rv2", result).message("WaitMutex failed");
    return kErrNoService;
  }

  ScopeExit abandon([&] { srvEndRequest(worker); });
  TRY(srvConnect(worker, opcode));
  TRY(srvWriteString(worker, client.c_str()));
  TRY(srvWriteString(worker, key));
  abandon.dismiss();
  return kOk;
}

void srvEndRequest(PkcsThread& worker) {
  worker.pipe.reset();
  ReleaseMutex(clientMutex->get());
}

Status srvWriteInt(PkcsThread& worker, uint32_t value) {
  ByteArray<sizeof(value)> field{};
  return srvWrite(worker, ByteWriter(field).u32le(value).written());
}

Status srvWriteBlob(PkcsThread& worker, ByteView bytes) {
  TRY(srvWriteInt(worker, static_cast<uint32_t>(bytes.size())));
  return srvWrite(worker, bytes);
}

Status srvWriteString(PkcsThread& worker, const char* text) {
  return srvWriteBlob(worker, asBytes(withTerminator(text ? text : "")));
}

Status srvReadInt(PkcsThread& worker, uint32_t& value) {
  ByteArray<sizeof(value)> field{};
  TRY(srvRead(worker, field));
  value = ByteReader(field).u32le();
  return kOk;
}

Status srvRead(PkcsThread& worker, MutableBytes out) {
  if (out.empty()) return kOk;
  // A service may put several fields into one message.
  const auto moved = transfer(worker, "No answer in time", [&](HANDLE pipe, OVERLAPPED& io) {
    return ReadFile(pipe, out.data(), static_cast<DWORD>(out.size()), nullptr, &io) != FALSE;
  });
  return moved == out.size() ? kOk : kErrNoService;
}

void srvFinal() {
  liveMutex->reset();
  clientMutex->reset();
  forgetServiceServer();
}

}  // namespace vornik
