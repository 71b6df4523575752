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

// A trace that nobody's library wrote: a start, two names and a message with one text value. The names are the
// message and the value's name.
sim::Bytes handMadeTrace(std::string_view message, std::string_view valueName, std::string_view value) {
  sim::Bytes file = {0x01, 0x02, 0x00, 24};  // a start: head, id, length
  file.resize(file.size() + 20);
  file.insert(file.end(), {0x06, 0x71, 0x38, 0x72});
  const auto add = [&](std::initializer_list<uint8_t> head, std::string_view payload) {
    file.insert(file.end(), head);
    file.push_back(static_cast<uint8_t>(payload.size()));
    file.insert(file.end(), payload.begin(), payload.end());
  };
  add({0x11, 0x01, 0x00}, message);    // name 1
  add({0x11, 0x02, 0x00}, valueName);  // name 2
  std::string param = {static_cast<char>(TraceParam::kText << 4 | 14), 0x02, 0x00, static_cast<char>(value.size())};
  param += value;
  add({0x41, 0x01, 0x00}, param);  // a message of name 1
  return file;
}

TEST_F(TraceReading, ShowsWhatIsNotPrintableInAForgedTraceAsEscapes) {
  using namespace std::string_literals;
  // A cleared screen, a forged line, a window's title, a C1 control in UTF-8, a delete and a zero.
  const std::filesystem::path trace = sandbox.folder() / "forged.trc";
  const sim::Bytes file = handMadeTrace("Reading\x1B[2J\r\nleave forged", "key\x1B]0;owned\x07",
                                        "a\xC2\x9B"
                                        "31m\x7F\0b"s);
  std::ofstream(trace, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::ssize(file));

  const std::string shown = readTrace(trace);
  EXPECT_EQ(shown,
            "start\n"
            "message Reading\\x1B[2J\\x0D\\x0Aleave forged key\\x1B]0;owned\\x07=\"a\\xC2\\x9B31m\\x7F\\x00b\"\n");
}

}  // namespace
}  // namespace support
