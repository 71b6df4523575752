// Counts, by kind, the calls that a module makes to the parts of Windows that go to the kernel, while the object lives:
//
//   WindowsCalls calls(library());
//   sign();
//   EXPECT_LE(calls.count(CallKind::kKeyOpening), 2);
//
// Each call goes on to what the module would have called: Windows, or a replacement made before this object (such as a
// ServiceRedirect's). Calls from every thread are counted. Only one may live at a time.
#pragma once

#include <windows.h>

#include <array>
#include <list>
#include <string>
#include <vector>

#include "tests/support/import_replacement.h"

namespace support {

enum class CallKind {
  kKeyOpening,    // RegOpenKeyEx, RegCreateKeyEx
  kValueRead,     // RegQueryValueEx, RegGetValue
  kSecurityRead,  // owners, tokens and their contents, and the image of another process
  kMutex,         // opening, waiting for and releasing a mutex
  kPipe,          // opening, waiting for, using and asking about a pipe, with the events of its transfers
  kFileOpen,      // CreateFile of anything but a pipe
  kCount,
};

class WindowsCalls {
 public:
  explicit WindowsCalls(HMODULE module);
  ~WindowsCalls();
  WindowsCalls(const WindowsCalls&) = delete;
  WindowsCalls& operator=(const WindowsCalls&) = delete;

  // Counts from zero again, and empties the log.
  void reset();
  long long count(CallKind kind) const;

  // Whether each counted call is also written down, as its name and what it names: "RegOpenKeyExA SOFTWARE\…".
  void keepLog(bool keep);
  std::vector<std::string> log() const;

  // "key openings", as a row of a table names it.
  static std::string nameOf(CallKind kind);
  static constexpr std::array kAllKinds = {CallKind::kKeyOpening, CallKind::kValueRead, CallKind::kSecurityRead,
                                           CallKind::kMutex,      CallKind::kPipe,      CallKind::kFileOpen};

 private:
  std::list<ImportReplacement> replacements_;
};

}  // namespace support
