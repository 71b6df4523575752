// This test program, started again: as a second process, or under the file name of another host.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "sim/handle.h"
#include "tests/support/sandbox.h"

namespace support {

class ChildProcess {
 public:
  using Variables = std::map<const char*, std::string>;

  // Runs the current test again, with those variables added to its environment (or removed, when empty). With a
  // `hostName` such as "lsass.exe", the program has that name. The child prints to this process's output.
  ChildProcess(const Sandbox& sandbox, const std::string& hostName, const Variables& variables);

  // Ends a child that is still running.
  ~ChildProcess();

  // The child's exit code.
  DWORD wait();

 private:
  sim::Handle process_;
};

// For a test of host-dependent behaviour, as its first statement:
//
//   if (ranAgainAs("lsass.exe")) return;
//
// The whole test runs again under that name, in a sandbox of its own, and this one takes its verdict.
bool ranAgainAs(const std::string& hostName);

// A library of tests/standins, which stands beside this program under whatever name it runs: standinPath("wfapi64").
std::filesystem::path standinPath(const std::string& name);

}  // namespace support
