#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <utility>

#include "tests/support/environment.h"

namespace support {
namespace {

namespace fs = std::filesystem;

// What a program needs beside it.
constexpr std::array kCompanions = {"vornik.dll", "winscard.dll", "standins"};

fs::path programPath() {
  std::array<wchar_t, MAX_PATH> path{};
  GetModuleFileNameW(nullptr, path.data(), path.size());
  return path.data();
}

void copyOnce(const fs::path& from, const fs::path& to) {
  if (fs::exists(from) && !fs::exists(to)) fs::copy(from, to, fs::copy_options::recursive);
}

fs::path installAs(const std::string& hostName, const fs::path& folder) {
  fs::create_directories(folder);
  copyOnce(programPath(), folder / hostName);
  for (const char* name : kCompanions) copyOnce(programPath().parent_path() / name, folder / name);
  return folder / hostName;
}

std::string commandLine(const fs::path& program) {
  const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
  return '"' + program.string() +
         "\" --gtest_brief=1 --gtest_also_run_disabled_tests --gtest_filter=" + test.test_suite_name() + "." +
         test.name();
}

ChildProcess::Variables exchangeVariables(ChildProcess::Variables variables) {
  for (auto& [name, value] : variables) setVariable(name, std::exchange(value, getVariable(name)));
  return variables;
}

}  // namespace

ChildProcess::ChildProcess(const Sandbox& sandbox, const std::string& hostName, const Variables& variables) {
  std::string line = commandLine(hostName.empty() ? programPath() : installAs(hostName, sandbox.folder() / "hosts"));
  STARTUPINFOA startup{.cb = sizeof startup,
                       .dwFlags = STARTF_USESTDHANDLES,
                       .hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE),
                       .hStdError = GetStdHandle(STD_ERROR_HANDLE)};
  PROCESS_INFORMATION child{};

  const Variables ours = exchangeVariables(variables);
  CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
  const DWORD error = GetLastError();
  exchangeVariables(ours);

  if (child.hProcess == nullptr) sim::throwWindowsError(line, error);
  CloseHandle(child.hThread);
  process_.reset(child.hProcess);
}

ChildProcess::~ChildProcess() {
  TerminateProcess(process_.get(), ERROR_PROCESS_ABORTED);
  wait();
}

DWORD ChildProcess::wait() {
  DWORD exitCode = 0;
  WaitForSingleObject(process_.get(), INFINITE);
  GetExitCodeProcess(process_.get(), &exitCode);
  return exitCode;
}

fs::path standinPath(const std::string& name) { return programPath().parent_path() / "standins" / (name + ".dll"); }

bool ranAgainAs(const std::string& hostName) {
  if (programPath().filename() == hostName) return false;
  const Sandbox sandbox;
  ChildProcess child(sandbox, hostName, {{Sandbox::kInheritedVariable, ""}});
  EXPECT_EQ(child.wait(), 0U) << "the test failed under the name " << hostName;
  return true;
}

}  // namespace support
