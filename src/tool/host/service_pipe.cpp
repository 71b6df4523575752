#include "tool/host/service_pipe.h"

#include <windows.h>

#include <aclapi.h>

#include "tool/base/byte_reader.h"
#include "tool/base/byte_writer.h"
#include "tool/base/file.h"
#include "tool/base/module.h"
#include "tool/base/once.h"
#include "tool/base/scope_exit.h"
#include "tool/base/text.h"
#include "tool/host/session.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr char kLiveMutexName[] = R"(Global\3B9D0E47-A2C5-4F81-9E6D-5C07B41AF238_VKSRV_LIVE)";
constexpr char kClientMutexName[] = R"(Global\3B9D0E47-A2C5-4F81-9E6D-5C07B41AF238_VKSRV_MUTEX)";
constexpr char kPipeName[] = R"(\\.\pipe\3B9D0E47-A2C5-4F81-9E6D-5C07B41AF238_VKSRV_PIPE)";

// Anyone can make a pipe of that name while the service is down, and PINs go through it. Only these accounts can
// make one that they own.
constexpr WELL_KNOWN_SID_TYPE kTrustedOwners[] = {WinLocalSystemSid, WinLocalServiceSid, WinNetworkServiceSid,
                                                  WinBuiltinAdministratorsSid};

// Opened under the module lock, and kept.
constinit Immortal<KernelHandle> liveMutex;    // the service holds it while it runs
constinit Immortal<KernelHandle> clientMutex;  // a client holds it during a request
constinit Lazy<PathString> clientName;

PathString findClientName() { return isRemoteSession() ? getSessionClientName(getProcessSessionId()) : PathString(); }

// Null while the service has not made the mutex.
HANDLE openOnce(KernelHandle& mutex, const char* name, const char* traceName) {
  const ModuleLockGuard lock;
  if (!mutex) mutex.reset(OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name));
  if (!mutex) kTrace.str(traceName, name).hex("rv2", GetLastError()).message("OpenMutex failed");
  return mutex.get();
}

constexpr bool isAcquired(DWORD waitResult) { return waitResult == WAIT_OBJECT_0 || waitResult == WAIT_ABANDONED; }

KernelHandle openPipe() {
  // The server may learn who we are, but cannot act as us.
  constexpr DWORD kFlags = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
  for (;;) {
    KernelHandle pipe =
        adoptFile(CreateFileA(kPipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, kFlags, nullptr));
    if (pipe) return pipe;
    if (const DWORD error = GetLastError(); error != ERROR_PIPE_BUSY) {
      kTrace.str("VKSRV_PIPE", kPipeName).hex("rv", error).message("CreateFile failed");
      return {};
    }
    if (!WaitNamedPipeA(kPipeName, NMPWAIT_WAIT_FOREVER)) {
      kTrace.str("VKSRV_PIPE", kPipeName).message("WaitNamedPipe failed");
      return {};
    }
  }
}

bool hasTrustedOwner(const KernelHandle& pipe) {
  PSID owner = nullptr;
  UniqueHandle<void*, LocalFree> descriptor;
  const DWORD error = GetSecurityInfo(pipe.get(), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                      nullptr, nullptr, descriptor.put());
  if (error == ERROR_SUCCESS && owner &&
      std::ranges::any_of(kTrustedOwners, [&](auto account) { return IsWellKnownSid(owner, account); })) {
    return true;
  }
  kTrace.str("VKSRV_PIPE", kPipeName).hex("rv", error).message("The pipe's owner is not trusted");
  return false;
}

Status srvWrite(PkcsThread& worker, ByteView bytes) {
  return bytes.empty() || fileWrite(worker.pipe, bytes) == bytes.size() ? kOk : kErrNoService;
}

// The client mutex is held.
Status srvConnect(PkcsThread& worker, SRV_OPCODE opcode) {
  worker.pipe = openPipe();
  if (!worker.pipe || !hasTrustedOwner(worker.pipe)) return kErrNoService;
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
  if (!turn || !isAcquired(WaitForSingleObject(turn, INFINITE))) return kErrNoService;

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
