#include "tool/host/service_pipe.h"

#include <windows.h>

#include "tool/base/byte_reader.h"
#include "tool/base/byte_writer.h"
#include "tool/base/clock.h"
#include "tool/base/file.h"
#include "tool/base/module.h"
#include "tool/base/once.h"
#include "tool/base/scope_exit.h"
#include "tool/base/text.h"
#include "tool/host/object_security.h"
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

// Every client may take the turn, and the pipe's instance, and any of them may keep it. A request waits no longer
// than this for either, and then goes on without the service.
constexpr DWORD kServiceWaitMs = 2'000;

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

KernelHandle openPipe() {
  // The server may learn who we are, but cannot act as us.
  constexpr DWORD kFlags = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
  const int64_t deadline = toolTickMs() + kServiceWaitMs;
  for (int64_t left = kServiceWaitMs; left > 0; left = deadline - toolTickMs()) {
    KernelHandle pipe =
        adoptFile(CreateFileA(kPipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, kFlags, nullptr));
    if (pipe) return pipe;
    if (const DWORD error = GetLastError(); error != ERROR_PIPE_BUSY) {
      kTrace.str("VKSRV_PIPE", kPipeName).hex("rv", error).message("CreateFile failed");
      return {};
    }
    if (!WaitNamedPipeA(kPipeName, static_cast<DWORD>(left))) {
      kTrace.str("VKSRV_PIPE", kPipeName).message("WaitNamedPipe failed");
      return {};
    }
  }
  kTrace.str("VKSRV_PIPE", kPipeName).message("WaitNamedPipe timed out");
  return {};
}

Status srvWrite(PkcsThread& worker, ByteView bytes) {
  return bytes.empty() || fileWrite(worker.pipe, bytes) == bytes.size() ? kOk : kErrNoService;
}

// The client mutex is held.
Status srvConnect(PkcsThread& worker, SRV_OPCODE opcode) {
  worker.pipe = openPipe();
  if (!worker.pipe || !hasTrustedOwner(worker.pipe.get(), "VKSRV_PIPE", kPipeName)) return kErrNoService;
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

Status srvBeginRequest(PkcsThread& worker, SRV_OPCODE opcode, const char* key) {
  const PathString& client = clientName.get(findClientName);
  TRY(srvIsRunning());
  const HANDLE turn = openOnce(*clientMutex, kClientMutexName, "VKSRV_MUTEX");
  if (!turn) return kErrNoService;
  if (const DWORD result = WaitForSingleObject(turn, kServiceWaitMs); !isAcquired(result)) {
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
  DWORD count = 0;
  // A service may put several fields into one message.
  const bool read = ReadFile(worker.pipe.get(), out.data(), static_cast<DWORD>(out.size()), &count, nullptr) ||
                    GetLastError() == ERROR_MORE_DATA;
  return read && count == out.size() ? kOk : kErrNoService;
}

void srvFinal() {
  liveMutex->reset();
  clientMutex->reset();
}

}  // namespace vornik
