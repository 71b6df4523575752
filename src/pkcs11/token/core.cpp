#include "pkcs11/token/core.h"

#include <windows.h>

#include <atomic>

#include "pkcs11/policy/crypto_policy.h"
#include "pkcs11/token/token_list.h"
#include "tool/base/assertion.h"
#include "tool/base/exception_filter.h"
#include "tool/base/library.h"
#include "tool/base/module.h"
#include "tool/base/registry.h"
#include "tool/host/session.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"PKCS11.main"};
constexpr TraceModule kThreadModule{"PKCS11.thread"};
constexpr char kThreadSource[] = "PKCS11\\PkcsThread";

constexpr char kWindowsVersionKey[] = R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion)";

constinit std::atomic<DWORD> pkcsLockThreadId = 0;
constinit std::atomic<PerfCounterProc> perfCounterProc = nullptr;

// Under pkcsLock.
constinit int initCount = 0;
constinit int providerSerial = 0;

void traceLockOwner(const Trace& trace) { trace.dec("pkcsLockThreadId", pkcsLockThreadId.load()); }

void initializeOnce() {
  kTrace.dec("newSerial", ++providerSerial).message("Serial");
  pinModule();
  // Most machines lack this library, so a search of the current folder and PATH would find whatever is planted there.
  const HMODULE counter = LoadLibraryExA("ZQVPerfCounter.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  perfCounterProc = findFunction<void()>(counter, "PerformanceCounter");
  cryptoPolicyInit();
  ignoreStatus(tokensInitialize());
}

void logWindowsVersion() {
  if (RegistryKey key; regOpen(HKEY_LOCAL_MACHINE, kWindowsVersionKey, key) != ERROR_SUCCESS) return;
  kTrace.str("productName", regReadMachinePath(kWindowsVersionKey, "ProductName").c_str())
      .str("currentVersion", regReadMachinePath(kWindowsVersionKey, "CurrentVersion").c_str())
      .str("csdVersion", regReadMachinePath(kWindowsVersionKey, "CSDVersion").c_str())
      .dec("win64", is64BitBuild())
      .dec("process64", is64BitBuild())
      .dec("rdp", isRemoteSession())
      .message("Windows Version");
}

}  // namespace

Status C_Initialize(const void* initArgs) {
  const TraceScope trace(kModule.api());
  trace.handle("pInitArgs", initArgs).dec("provider", pkcsGetProvider());
  return trace.run([] {
    TRY(moduleAttachStatus());
    runGuarded("C_InitializeMD", [] {
      logVersionInfo();
      pkcsLock();
      if (++initCount == 1) initializeOnce();
      pkcsUnlock();
    });
    return kOk;
  });
}

void pkcsLock() {
  const TraceScope trace(kThreadModule);
  traceLockOwner(trace);
  trace.run([&] {
    moduleLock();
    coreAssert(pkcsLockThreadId == 0, kThreadSource, "pkcsLockThreadId==0");
    pkcsLockThreadId = GetCurrentThreadId();
    traceLockOwner(trace);
  });
}

void pkcsUnlock() {
  const TraceScope trace(kThreadModule);
  traceLockOwner(trace);
  trace.run([&] {
    coreAssert(pkcsLockThreadId == GetCurrentThreadId(), kThreadSource, "pkcsLockThreadId==KWB_CURRENT_THREAD_ID()");
    pkcsLockThreadId = 0;
    traceLockOwner(trace);
    moduleUnlock();
  });
}

PerfCounterProc getPerfCounterProc() { return perfCounterProc; }

void logVersionInfo() {
  if (!traceIsOn()) return;  // spares every context the registry and the version resource
  const auto [major, minor, build, revision] = getModuleVersion();
  kTrace.str("moduleVersion", FixedString<24>::format("%d.%d.%d.%d", major, minor, build, revision).c_str())
      .message("Vornik Version");
  logWindowsVersion();
}

}  // namespace vornik
