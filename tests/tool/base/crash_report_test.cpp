#include "tool/base/crash_report.h"

#include <windows.h>

#include <gmock/gmock.h>

#include <fstream>

#include "tests/property/platform_layer.h"
#include "tests/support/child_process.h"
#include "tests/support/environment.h"
#include "tests/support/trace_decoder.h"
#include "tool/base/exception_filter.h"

namespace vornik {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

constexpr const char* kChildVariable = "VORNIK_TEST_CRASHES";

class Crash : public testing::Test {
 protected:
  // Runs `crash` in a child process, and gives that process's exit code.
  DWORD inChild(void (*crash)(), const std::string& host = "") {
    if (support::getVariable(kChildVariable).empty()) {
      return support::ChildProcess(platform, host, {{kChildVariable, "1"}}).wait();
    }
    const support::ImportReplacement box(support::thisProgram(), "MessageBoxA", &keepMessage);
    crash();
    ExitProcess(0);
  }

  std::string logFile(const std::string& name) const {
    const auto path = platform.logFolder() / name;
    return std::filesystem::exists(path) ? std::string(asText(support::readSharedFile(path))) : "";
  }

  static std::string version() {
    const auto [major, minor, build, revision] = getModuleVersion();
    return PathString::format("%d.%d.%d.%d", major, minor, build, revision).c_str();
  }
  std::string report() const { return logFile("zqv_assert_" + version() + ".txt"); }
  std::string dump() const { return logFile("zqv_" + version() + ".dmp"); }
  std::string message() const { return logFile("message"); }

  support::PlatformLayer platform;

 private:
  static int WINAPI keepMessage(HWND /*owner*/, const char* text, const char* /*caption*/, UINT /*style*/) {
    std::ofstream(createLogDir().append("\\message").c_str()) << text;
    return IDOK;
  }
};

TEST_F(Crash, AFailedAssertionIsReportedAndEndsTheProcess) {
  EXPECT_EQ(inChild([] { coreAssert(false, "PROPERTY\\Property", "s<=size", 42); }), DWORD(-1));
  EXPECT_THAT(report(), StartsWith("Core assertion failed.\n\r\nProcess: "));
  EXPECT_THAT(report(), HasSubstr("File: \"PROPERTY\\Property\"\r\nLine: 42\r\nExpression:\"s<=size\"\r\n"));
  EXPECT_EQ(dump().substr(0, 4), "MDMP");
  EXPECT_THAT(message(), HasSubstr("unexpected internal error"));
}

TEST_F(Crash, AnAccessViolationIsReportedUnderTheInnermostEntry) {
  const auto crash = [] {
    runGuarded("CardAcquireContext",
               [] { runGuarded("CardSignData", [] { *reinterpret_cast<volatile int*>(8) = 1; }); });
  };
  EXPECT_EQ(inChild(crash), DWORD(-1));
  EXPECT_THAT(report(), StartsWith("Unexpected exception.\r\n\r\nProcess: "));
  EXPECT_THAT(report(), HasSubstr("Function: CardSignData\r\n"));
  EXPECT_EQ(dump().substr(0, 4), "MDMP");
  EXPECT_THAT(message(), HasSubstr("unexpected error"));
}

TEST_F(Crash, TheLogonProcessShowsNoMessage) {
  EXPECT_EQ(inChild([] { coreAssert(false, "Tool", "key"); }, "WinLogon.EXE"), DWORD(-1));
  EXPECT_THAT(report(), HasSubstr("\"key\""));
  EXPECT_EQ(message(), "");
}

TEST_F(Crash, ExceptionsThatTheBodyHandlesPassUnnoticed) {
  EXPECT_TRUE(runGuarded("CardReadFile", [] { return IsBadReadPtr(reinterpret_cast<void*>(8), 1); }));
}

TEST_F(Crash, ADumpIsNotWrittenIntoAFileThatSomeoneElsePlanted) {
  const auto planted = std::filesystem::path(createLogDir().c_str()) / "planted";
  std::ofstream(planted) << "untouched";
  std::filesystem::create_hard_link(planted, platform.logFolder() / ("zqv_" + version() + ".dmp"));
  EXPECT_TRUE(createDumpFile());
  EXPECT_EQ(logFile("planted"), "untouched");
}

}  // namespace
}  // namespace vornik
