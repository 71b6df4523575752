#include "tests/support/trace_decoder.h"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>

#include "sim/common/bytes.h"
#include "sim/common/cipher.h"
#include "sim/handle.h"

namespace support {
namespace {

namespace fs = std::filesystem;
using sim::Bytes;
using sim::ByteView;

constexpr std::array<size_t, 4> kFieldSizes = {0, 1, 2, 4};
constexpr uint64_t kStartMagic = 0x72387106;
constexpr size_t kUnknownFunction = 0xFFFF;
constexpr size_t kWrappedKeySize = 256;
constexpr size_t kAesKeySize = 24;
constexpr size_t kBlockSize = 16;
constexpr size_t kCounterSize = 4;

enum WireKind { kControl, kName, kNameWithParent, kEnter, kMessage, kLeave };
enum Control { kHalfMark = 1, kStart, kFileKey };

void require(bool holds, const char* what) {
  if (!holds) throw std::runtime_error(std::string("bad trace file: ") + what);
}

ByteView take(ByteView& rest, size_t count) {
  require(count <= rest.size(), "it ends within a record");
  return std::exchange(rest, rest.subspan(count)).first(count);
}

size_t takeNumber(ByteView& rest, size_t size) { return sim::fromLittleEndian(take(rest, size)); }

// Takes "$" and a number of so many hex digits off a name. 0 when the name has no such prefix.
int takePrefix(std::string& name, size_t digits) {
  if (!name.starts_with('$')) return 0;
  const int value = std::stoi(name.substr(1, digits), nullptr, 16);
  name.erase(0, 1 + digits);
  return value;
}

class Decoder {
 public:
  explicit Decoder(const sim::RsaKey* key) : privateKey_(key) {}

  TraceLog decode(ByteView rest) {
    while (!sim::isAllZero(rest)) record(rest);  // a file that is still mapped ends in zeros
    require(!log_.records.empty() && log_.records.front().kind == TraceRecord::kStart, "it has no start record");
    return std::move(log_);
  }

 private:
  void record(ByteView& rest) {
    const size_t head = takeNumber(rest, 1);
    const size_t id = takeNumber(rest, 2);
    const size_t parentOrTime = takeNumber(rest, kFieldSizes[head >> 2 & 3]);
    const ByteView payload = take(rest, takeNumber(rest, kFieldSizes[head & 3]));
    switch (head >> 4) {
      case kControl: return control(id, payload);
      case kNameWithParent: require(names_.contains(parentOrTime), "a name has an unknown parent"); [[fallthrough]];
      case kName:
        require(id == names_.size() + 1, "the names are not numbered in turn");
        names_[id].assign(payload.begin(), payload.end());
        return;
      case kEnter: return call(TraceRecord::kEnter, id, payload);
      case kLeave: return call(TraceRecord::kLeave, id, payload);
      case kMessage: return add({.kind = TraceRecord::kMessage, .text = name(id), .params = params(payload)});
      default: require(false, "a record is of an unknown kind");
    }
  }

  void control(size_t id, ByteView payload) {
    if (id == kStart) {
      require(payload.size() == 24 && sim::fromLittleEndian(payload.last(4)) == kStartMagic, "a start is malformed");
      return add({TraceRecord::kStart});
    }
    if (id == kHalfMark) {
      // What follows must be readable alone.
      names_.clear();
      counterBase_.clear();
      return add({TraceRecord::kHalfMark});
    }
    require(id == kFileKey && payload.size() == kWrappedKeySize + kBlockSize, "a control record is unknown");
    counterBase_ = sim::bytesOf(payload.last(kBlockSize));
    if (privateKey_ != nullptr) {
      fileKey_ = privateKey_->decryptPkcs1(payload.first(kWrappedKeySize)).value_or(Bytes());
      require(fileKey_.size() == kAesKeySize, "its key does not unwrap");
    }
    add({TraceRecord::kFileKey});
  }

  void call(TraceRecord::Kind kind, size_t id, ByteView payload) {
    TraceRecord record{.kind = kind, .params = params(payload)};
    if (id != kUnknownFunction) {
      record.text = name(id);
      record.module = name(takePrefix(record.text, 4));
      record.category = takePrefix(record.text, 2);
    }
    add(std::move(record));
  }

  std::vector<TraceParam> params(ByteView rest) const {
    std::vector<TraceParam> all;
    while (!rest.empty()) {
      const size_t head = takeNumber(rest, 1);
      TraceParam param{.name = name(takeNumber(rest, 2)), .type = static_cast<int>(head >> 4)};
      param.tag = takePrefix(param.name, 2);
      const size_t lengthCode = head & 15;
      const ByteView data = take(rest, lengthCode < 14 ? lengthCode : takeNumber(rest, lengthCode - 13));
      param.data = param.type == TraceParam::kEncipheredText || param.type == TraceParam::kEncipheredBytes
                       ? decipher(data)
                       : sim::bytesOf(data);
      all.push_back(std::move(param));
    }
    return all;
  }

  Bytes decipher(ByteView data) const {
    require(!counterBase_.empty(), "an enciphered value comes before its key");
    if (privateKey_ == nullptr) return sim::bytesOf(data);
    size_t counter = takeNumber(data, kCounterSize);
    Bytes plain = sim::bytesOf(data);
    for (size_t offset = 0; offset < plain.size(); offset += kBlockSize) {
      Bytes block = counterBase_;
      const Bytes count = sim::bigEndian(counter++, kCounterSize);
      for (size_t i = 0; i < kCounterSize; ++i) block[kBlockSize - kCounterSize + i] ^= count[i];
      const Bytes stream = sim::encryptEcb(sim::Cipher::kAes, fileKey_, block);
      for (size_t i = 0; i < kBlockSize && offset + i < plain.size(); ++i) plain[offset + i] ^= stream[i];
    }
    return plain;
  }

  std::string name(size_t id) const {
    require(id == 0 || names_.contains(id), "a name is used before it is given");
    return id == 0 ? "" : names_.at(id);
  }

  void add(TraceRecord record) { log_.records.push_back(std::move(record)); }

  const sim::RsaKey* privateKey_;
  TraceLog log_;
  std::map<size_t, std::string> names_;
  Bytes fileKey_;
  Bytes counterBase_;
};

}  // namespace

uint64_t TraceParam::number() const { return sim::fromLittleEndian(data); }

const TraceParam& TraceRecord::param(std::string_view name) const {
  const auto found = std::ranges::find(params, name, &TraceParam::name);
  if (found == params.end()) throw std::runtime_error(text + " has no parameter " + std::string(name));
  return *found;
}

size_t TraceLog::count(TraceRecord::Kind kind) const { return std::ranges::count(records, kind, &TraceRecord::kind); }

bool TraceLog::has(std::string_view text) const { return std::ranges::count(records, text, &TraceRecord::text) != 0; }

const TraceRecord& TraceLog::find(TraceRecord::Kind kind, std::string_view text) const {
  for (const TraceRecord& record : records) {
    if (record.kind == kind && record.text == text) return record;
  }
  throw std::runtime_error("the trace has no such record of " + std::string(text));
}

sim::RsaKey switchTracingOn(const Sandbox& sandbox) {
  sim::RsaKey key = sim::RsaKey::generate(8 * kWrappedKeySize);
  sandbox.set("Log", "Enabled", 1);
  sandbox.set("Log", "PublicKey", key.parts().modulus);
  return key;
}

std::vector<fs::path> traceFiles(const Sandbox& sandbox) {
  std::vector<fs::path> files;
  if (!fs::exists(sandbox.logFolder())) return files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sandbox.logFolder())) {
    if (entry.path().extension() == ".trc") files.push_back(entry.path());
  }
  return files;
}

Bytes readSharedFile(const fs::path& path) {
  const sim::Handle file = sim::own(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr),
      "a file to read");
  Bytes bytes(GetFileSize(file.get(), nullptr));
  DWORD count = 0;
  if (!ReadFile(file.get(), bytes.data(), bytes.size(), &count, nullptr)) sim::throwWindowsError(path.string());
  bytes.resize(count);
  return bytes;
}

TraceLog decodeTrace(ByteView file, const sim::RsaKey* key) { return Decoder(key).decode(file); }

TraceLog readTraces(const Sandbox& sandbox, const sim::RsaKey* key) {
  TraceLog all;
  for (const fs::path& path : traceFiles(sandbox)) {
    std::ranges::move(decodeTrace(readSharedFile(path), key).records, std::back_inserter(all.records));
  }
  return all;
}

}  // namespace support
