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
#include <string_view>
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

// The most calls of each kind, in the order of WindowsCalls::kAllKinds, that a warm key operation may make: the test
// of the warm operations holds the library to them, and the benchmark shows them. A transfer on the pipe waits only
// when the service has not answered yet: two of them may.
struct WarmOperationLimits {
  const char* operation;
  std::array<long long, WindowsCalls::kAllKinds.size()> atMost;
};

inline constexpr WarmOperationLimits kWarmOperationLimits[] = {
    {"RSA-2048 signature", {11, 2, 3, 5, 19, 1}},
    {"RSA-2048 decryption", {3, 2, 3, 5, 19, 1}},
    {"P-256 signature", {3, 2, 3, 5, 19, 1}},
};

// The row of `operation`; throws for one that has none.
const WarmOperationLimits& warmOperationLimits(std::string_view operation);

}  // namespace support
