#include <gmock/gmock.h>

#include <cstring>

#include "tests/support/child_process.h"
#include "tests/support/environment.h"
#include "tests/support/scenario.h"
#include "tests/support/trace_decoder.h"

namespace support {
namespace {

constexpr const char* kChildVariable = "VORNIK_TEST_CRASHES";

// Code that can be read, and so passes for a callback, but faults when it runs.
void* faultingCode() {
  constexpr uint8_t kUndefinedInstruction[] = {0x0F, 0x0B};
  void* const page = VirtualAlloc(nullptr, sizeof kUndefinedInstruction, MEM_COMMIT, PAGE_EXECUTE_READWRITE);
  return std::memcpy(page, kUndefinedInstruction, sizeof kUndefinedInstruction);
}

class BadCallback : public Scenario {
 protected:
  // The file of the log folder that has this extension.
  std::string logFile(const char* extension) const {
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.logFolder())) {
      if (entry.path().extension() != extension) continue;
      const sim::Bytes bytes = readSharedFile(entry.path());
      return {bytes.begin(), bytes.end()};
    }
    return "";
  }
};

// The fault lies in no module, so Windows has no unwind data for the innermost frame.
TEST_F(BadCallback, IsReportedUnderTheEntryThatCalledIt) {
  if (!getVariable(kChildVariable).empty()) {
    provider().data().pfnCspAlloc = reinterpret_cast<PFN_CSP_ALLOC>(faultingCode());
    provider().readFile("cardid");
    ExitProcess(0);
  }
  // As the logon process, which shows no message box.
  EXPECT_EQ(ChildProcess(sandbox, "winlogon.exe", {{kChildVariable, "1"}}).wait(), DWORD(-1));
  EXPECT_THAT(logFile(".txt"), testing::HasSubstr("Function: CardReadFile\r\n"));
  EXPECT_THAT(logFile(".dmp"), testing::StartsWith("MDMP"));
}

}  // namespace
}  // namespace support
