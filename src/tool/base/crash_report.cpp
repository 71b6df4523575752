#include "tool/base/crash_report.h"

#include <windows.h>

#include <dbghelp.h>

#include "tool/base/file.h"
#include "tool/base/folders.h"
#include "tool/base/library.h"
#include "tool/base/module.h"
#include "tool/base/system.h"
#include "tool/base/text.h"

namespace vornik {
namespace {

using ReportText = FixedString<1024>;

constexpr UINT kCrashExitCode = static_cast<UINT>(-1);

// A dump holds the threads' stacks and so perhaps a PIN, and the log folder is open to everyone. Only the system,
// the administrators and the dump's owner may read it.
constexpr char kDumpDescriptor[] = "D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;OW)";

PathString reportPath(const char* stem, const char* extension) {
  const auto [major, minor, build, revision] = getModuleVersion();
  auto path = PathString::format("%s\\%s", createLogDir().c_str(), stem);
  if (major != 0 || minor != 0 || build != 0 || revision != 0) {
    path.append(PathString::format("_%d.%d.%d.%d", major, minor, build, revision).view());
  }
  return path.append(extension);
}

// Always a new file: one that is merely overwritten keeps the security, and the links, that its creator gave it.
KernelHandle createReportFile(const PathString& path, SECURITY_ATTRIBUTES* security) {
  DeleteFileA(path.c_str());
  return adoptFile(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, security, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY, nullptr));
}

void writeMinidump(EXCEPTION_POINTERS* exception) {
  // Loaded only now, so that a healthy logon process does not carry it.
  auto* const write = findFunction<decltype(MiniDumpWriteDump)>(loadSystemLibrary("dbghelp.dll"), "MiniDumpWriteDump");
  const KernelHandle file = createDumpFile();
  if (!write || !file) return;
  MINIDUMP_EXCEPTION_INFORMATION information{GetCurrentThreadId(), exception, FALSE};
  write(GetCurrentProcess(), GetCurrentProcessId(), file.get(), MiniDumpNormal, exception ? &information : nullptr,
        nullptr, nullptr);
}

void writeReports(EXCEPTION_POINTERS* exception, const ReportText& text) {
  // The text goes first, since a damaged process may not survive its own dump.
  if (const KernelHandle file = createAssertFile()) fileWrite(file, asBytes(text.view()));
  writeMinidump(exception);
}

[[noreturn]] void endProcess(const char* message) {
  if (canShowErrorUI()) MessageBoxA(nullptr, message, "Tralmor Authentication Client", MB_TASKMODAL | MB_ICONERROR);
  ExitProcess(kCrashExitCode);
}

bool hasInteractiveWindowStation() {
  PathString name;
  return GetUserObjectInformationA(GetProcessWindowStation(), UOI_NAME, name.storage().data(), kMaxPath, nullptr) &&
         equalIgnoringCase(name.view(), "WinSta0");
}

}  // namespace

KernelHandle createDumpFile() {
  SecurityAttributes security;
  if (security.parse(kDumpDescriptor) != kOk) return {};
  return createReportFile(reportPath("zqv", ".dmp"), security.get());
}

KernelHandle createAssertFile() { return createReportFile(reportPath("zqv_assert", ".txt"), nullptr); }

bool canShowErrorUI() {
  if (isWinlogonProcess() || isLogonUIProcess()) return false;
  if (getProcessSessionId() != 0) return true;
  return !isVistaOrLater() && hasInteractiveWindowStation();
}

void coreAssertFailed(const char* module, int line, const char* expression) {
  writeReports(nullptr, ReportText::format("Core assertion failed.\n\r\nProcess: %d\r\nThread: %d\r\nFile: \"%s\"\r\n"
                                           "Line: %d\r\nExpression:\"%s\"\r\n",
                                           GetCurrentProcessId(), GetCurrentThreadId(), module, line, expression));
  endProcess("The application has encountered an unexpected internal error and needs to closed.\n");
}

void coreUnexpectedException(EXCEPTION_POINTERS* exception, const char* function) {
  writeReports(exception,
               ReportText::format("Unexpected exception.\r\n\r\nProcess: %d\r\nThread: %d\r\nFunction: %s\r\n",
                                  GetCurrentProcessId(), GetCurrentThreadId(), function));
  endProcess("The application has encountered an unexpected error and needs to closed.\n");
}

}  // namespace vornik
