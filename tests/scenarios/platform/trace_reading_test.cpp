// The command that reads a trace shows the calls, and deciphers their secrets for the holder of the key alone.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/scenario.h"
#include "tests/support/trace_decoder.h"

namespace support {
namespace {

// Runs the command that the build puts beside the library, and gives what it printed.
std::string readTrace(const std::filesystem::path& trace, const std::string& keyFile = {}) {
  std::string command = "..\\read_trace.exe \"" + trace.string() + "\"";
  if (!keyFile.empty()) command += " \"" + keyFile + "\"";
  FILE* const output = _popen(command.c_str(), "r");
  EXPECT_NE(output, nullptr) << command;
  std::string text;
  char chunk[4096];
  for (size_t count; output != nullptr && (count = fread(chunk, 1, sizeof(chunk), output)) != 0;)
    text.append(chunk, count);
  EXPECT_EQ(output != nullptr ? _pclose(output) : -1, 0) << command;
  return text;
}

class TraceReading : public Scenario {};

TEST_F(TraceReading, ShowsTheCallsAndDeciphersTheirSecretsWithTheKeyAlone) {
  const sim::RsaKey key = switchTracingOn(sandbox);
  useModel("plus");
  ASSERT_OK(login());
  releaseProviders();
  const std::vector<std::filesystem::path> traces = traceFiles(sandbox);
  ASSERT_FALSE(traces.empty());
  const std::filesystem::path keyFile = sandbox.folder() / "trace.pem";
  const sim::Bytes pem = key.toPem();
  std::ofstream(keyFile, std::ios::binary).write(reinterpret_cast<const char*>(pem.data()), std::ssize(pem));

  std::string plain, deciphered;
  for (const std::filesystem::path& trace : traces) {
    plain += readTrace(trace);
    deciphered += readTrace(trace, keyFile.string());
  }
  std::string pinDigits = "[";
  for (const char digit : pin()) pinDigits += {"0123456789ABCDEF"[digit >> 4], "0123456789ABCDEF"[digit & 0xF]};
  pinDigits += "]";
  EXPECT_NE(plain.find("enter"), std::string::npos);
  EXPECT_NE(plain.find("CardAuthenticateEx"), std::string::npos);
  EXPECT_NE(plain.find("(enciphered)"), std::string::npos);
  EXPECT_EQ(plain.find(pinDigits), std::string::npos);
  EXPECT_NE(deciphered.find(pinDigits), std::string::npos);
  EXPECT_EQ(deciphered.find("(enciphered)"), std::string::npos);
}

}  // namespace
}  // namespace support
