// Reads trace files. It is written from the format and shares nothing with the library's writer.
//
//   const sim::RsaKey key = switchTracingOn(sandbox);  // before the library starts
//   ...
//   EXPECT_TRUE(readTraces(sandbox, &key).has("CardSignData"));
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sim/card.h"
#include "sim/common/rsa.h"
#include "tests/support/sandbox.h"

namespace support {

struct TraceParam {
  // The types that a value has in the file.
  static constexpr int kSigned = 1;
  static constexpr int kUnsigned = 2;
  static constexpr int kText = 8;
  static constexpr int kBytes = 9;
  static constexpr int kEncipheredText = 13;
  static constexpr int kEncipheredBytes = 14;

  std::string name;  // empty for the result of a call
  int tag = 0;
  int type = 0;
  sim::Bytes data;  // types 13 and 14 are deciphered when the key is given

  uint64_t number() const;
  std::string text() const { return {data.begin(), data.end()}; }
};

struct TraceRecord {
  enum Kind { kStart, kHalfMark, kFileKey, kEnter, kMessage, kLeave };

  Kind kind;
  std::string text{};  // a message, or a function's name; empty for a call from before the half mark
  std::string module{};
  int category = 0;
  std::vector<TraceParam> params{};

  // Throws when there is none of that name.
  const TraceParam& param(std::string_view name) const;
};

struct TraceLog {
  std::vector<TraceRecord> records;

  size_t count(TraceRecord::Kind kind) const;
  // Whether there is a call or a message of that text.
  bool has(std::string_view text) const;
  // The first such record. Throws when there is none.
  const TraceRecord& find(TraceRecord::Kind kind, std::string_view text) const;
};

// Gives the key that opens the sensitive parameters.
sim::RsaKey switchTracingOn(const Sandbox& sandbox);

std::vector<std::filesystem::path> traceFiles(const Sandbox& sandbox);

// Works on a file that its writer still holds open.
sim::Bytes readSharedFile(const std::filesystem::path& path);

// Both throw at anything that the format does not allow.
TraceLog decodeTrace(sim::ByteView file, const sim::RsaKey* key = nullptr);
TraceLog readTraces(const Sandbox& sandbox, const sim::RsaKey* key = nullptr);

}  // namespace support
