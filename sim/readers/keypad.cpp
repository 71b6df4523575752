#include "sim/readers/keypad.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "sim/common/command.h"

namespace sim {
namespace {

constexpr StatusWord kTimedOut = 0x6400;
constexpr StatusWord kCancelled = 0x6401;
constexpr StatusWord kEntriesDiffer = 0x6402;
constexpr StatusWord kSizeOutOfRange = 0x6403;
constexpr StatusWord kInvalidParameter = 0x6B80;

constexpr uint8_t kLeftJustifiedAscii = 0x82;
constexpr uint8_t kConfirmNewPin = 0x01;
constexpr uint8_t kAskForOldPin = 0x02;
constexpr size_t kCommandHeaderSize = 5;
constexpr size_t kStatusSize = 2;

#pragma pack(push, 1)
struct VerifyStructure {
  uint8_t timeouts[2];
  uint8_t format;
  uint8_t pinBlock;
  uint8_t pinLengthFormat;
  uint8_t maxSize;
  uint8_t minSize;
  uint8_t validation;
  uint8_t messages;
  uint16_t language;
  uint8_t messageIndex;
  uint8_t prologue[3];
  uint32_t commandSize;
};

struct ModifyStructure {
  uint8_t timeouts[2];
  uint8_t format;
  uint8_t pinBlock;
  uint8_t pinLengthFormat;
  uint8_t oldPinOffset;
  uint8_t newPinOffset;
  uint8_t maxSize;
  uint8_t minSize;
  uint8_t confirmation;
  uint8_t validation;
  uint8_t messages;
  uint16_t language;
  uint8_t messageIndexes[3];
  uint8_t prologue[3];
  uint32_t commandSize;
};
#pragma pack(pop)

// The fields before the command; nothing unless exactly the announced command follows them.
template <typename Structure>
std::optional<Structure> readFields(ByteView bytes) {
  Structure fields{};
  if (bytes.size() < sizeof fields) return std::nullopt;
  std::memcpy(&fields, bytes.data(), sizeof fields);
  if (fields.commandSize != bytes.size() - sizeof fields) return std::nullopt;
  return fields;
}

}  // namespace

void Keypad::type(std::vector<std::string> entries) { script_.push_back({std::move(entries)}); }

void Keypad::cancel() { script_.push_back({{}, kCancelled}); }

void Keypad::timeOut() { script_.push_back({{}, kTimedOut}); }

Bytes Keypad::verify(ByteView structure, size_t capacity, Card& card) {
  const auto fields = readFields<VerifyStructure>(structure);
  if (!fields) return encodeAnswer({.status = kInvalidParameter});
  return carryOut({structure.subspan(sizeof *fields), fields->format, fields->minSize, fields->maxSize, {0}, false},
                  capacity, card);
}

Bytes Keypad::modify(ByteView structure, size_t capacity, Card& card) {
  const auto fields = readFields<ModifyStructure>(structure);
  if (!fields) return encodeAnswer({.status = kInvalidParameter});
  std::vector<size_t> offsets;
  if ((fields->confirmation & kAskForOldPin) != 0) offsets.push_back(fields->oldPinOffset);
  offsets.push_back(fields->newPinOffset);
  return carryOut({structure.subspan(sizeof *fields), fields->format, fields->minSize, fields->maxSize, offsets,
                   (fields->confirmation & kConfirmNewPin) != 0},
                  capacity, card);
}

Bytes Keypad::carryOut(const Request& request, size_t capacity, Card& card) {
  const bool fits = kCommandHeaderSize + std::ranges::max(request.offsets) + request.maxSize <= request.command.size();
  if (!fits || request.format != kLeftJustifiedAscii || request.maxSize > capacity)
    return encodeAnswer({.status = kInvalidParameter});

  const Line line = ask(request);
  if (line.refusal != 0) return encodeAnswer({.status = line.refusal});

  Bytes command(request.command.begin(), request.command.end());
  for (size_t i = 0; i < request.offsets.size(); ++i) {
    std::ranges::copy(line.entries[i], &command[kCommandHeaderSize + request.offsets[i]]);
  }
  const Bytes answer = card.process(command);
  return {answer.end() - kStatusSize, answer.end()};
}

Keypad::Line Keypad::ask(const Request& request) {
  ++prompts_;
  if (script_.empty()) return {{}, kTimedOut};
  Line line = script_.front();
  script_.pop_front();
  if (line.refusal != 0) return line;

  // A person who was told to type something else than the reader asks for does not know what to do.
  if (line.entries.size() != request.offsets.size() + (request.confirmsLast ? 1 : 0)) return {{}, kTimedOut};
  for (const std::string& entry : line.entries) {
    if (entry.size() < request.minSize || entry.size() > request.maxSize) return {{}, kSizeOutOfRange};
  }
  if (request.confirmsLast && line.entries.back() != line.entries[line.entries.size() - 2]) return {{}, kEntriesDiffer};
  return line;
}

}  // namespace sim
