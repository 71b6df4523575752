// Prints a trace file of the library as text, one record a line. Given the private key whose modulus is the "PublicKey"
// of the "Log" key, it deciphers the sensitive values too; without it they stay as they are written.
//
//   read_trace.exe FILE.trc [KEY.pem]
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sim/common/bytes.h"
#include "sim/common/rsa.h"
#include "tests/support/trace_decoder.h"

namespace {

using support::TraceParam;
using support::TraceRecord;

std::string hex(sim::ByteView bytes) {
  std::string digits;
  for (const uint8_t byte : bytes) digits += {"0123456789ABCDEF"[byte >> 4], "0123456789ABCDEF"[byte & 0xF]};
  return digits;
}

// The text as a terminal can show it. A trace is not authenticated, and whatever it holds could be meant for the
// reader's terminal: every byte that is not printable ASCII is shown as \xHH.
std::string shown(std::string_view text) {
  std::string shown;
  for (const char character : text) {
    const auto byte = static_cast<uint8_t>(character);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += character;
    } else {
      shown += {'\\', 'x', "0123456789ABCDEF"[byte >> 4], "0123456789ABCDEF"[byte & 0xF]};
    }
  }
  return shown;
}

std::string valueText(const TraceParam& param, bool deciphered) {
  const bool enciphered = param.type == TraceParam::kEncipheredText || param.type == TraceParam::kEncipheredBytes;
  if (enciphered && !deciphered) return "(enciphered)";
  if (param.type == TraceParam::kText || param.type == TraceParam::kEncipheredText)
    return "\"" + shown(param.text()) + "\"";
  if (param.type == TraceParam::kBytes || param.type == TraceParam::kEncipheredBytes ||
      param.data.size() > sizeof(uint64_t)) {
    return "[" + hex(param.data) + "]";
  }
  const uint64_t number = param.number();
  if (param.type == TraceParam::kSigned && param.data.size() == 4) return std::to_string(static_cast<int32_t>(number));
  if (param.type == TraceParam::kSigned || param.type == TraceParam::kUnsigned) return std::to_string(number);
  return "0x" + hex(param.data.empty() ? sim::Bytes{0} : sim::reversed(param.data));
}

void print(const TraceRecord& record, bool deciphered) {
  static constexpr const char* kKinds[] = {"start", "half mark", "file key", "enter", "message", "leave"};
  std::string line = kKinds[record.kind];
  if (!record.module.empty()) line += " " + shown(record.module) + ":";
  if (!record.text.empty()) line += " " + shown(record.text);
  for (const TraceParam& param : record.params) {
    line += param.name.empty() ? " -> " : " " + shown(param.name) + "=";
    line += valueText(param, deciphered);
  }
  std::printf("%s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: read_trace FILE.trc [KEY.pem]\n");
    return 2;
  }
  try {
    std::optional<sim::RsaKey> key;
    if (argc == 3) {
      key = sim::RsaKey::fromPem(support::readSharedFile(argv[2]));
      if (!key) throw std::runtime_error(std::string(argv[2]) + " holds no RSA private key in PEM");
    }
    const support::TraceLog log = support::decodeTrace(support::readSharedFile(argv[1]), key ? &*key : nullptr);
    for (const TraceRecord& record : log.records) print(record, key.has_value());
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "read_trace: %s\n", failure.what());
    return 1;
  }
}
