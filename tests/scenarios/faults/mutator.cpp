#include "tests/scenarios/faults/mutator.h"

#include <algorithm>

#include "sim/common/bytes.h"

namespace support {
namespace {

constexpr uint8_t kEdgeBytes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x07, 0x08, 0x10,
                                  0x55, 0x7F, 0x80, 0x81, 0x82, 0x84, 0xFE, 0xFF};
constexpr size_t kGrowths[] = {1, 2, 4, 16, 64, 200, 256, 600, 4000, 5000};

// Those that the library acts on. The low byte of the first three is a count.
constexpr sim::StatusWord kMoreData = 0x6100;
constexpr sim::StatusWord kWrongLe = 0x6C00;
constexpr sim::StatusWord kStatusWords[] = {
    kMoreData, kWrongLe, 0x63C0, 0x9000, 0x6282, 0x6300, 0x6400, 0x6401, 0x6402, 0x6581, 0x6700, 0x6882, 0x6982, 0x6983,
    0x6984,    0x6985,   0x6986, 0x6988, 0x6A80, 0x6A82, 0x6A84, 0x6A88, 0x6A89, 0x6B00, 0x6D00, 0x6E00, 0x6F00};

// Headers, counts and lengths stand at the front.
constexpr size_t kFrontSize = 12;

}  // namespace

void Mutator::spoil(sim::Bytes& bytes) {
  const sim::Bytes honest = bytes;
  do {
    change(bytes);
  } while (bytes == honest || oneIn(3));
}

void Mutator::spoil(sim::Answer& answer) {
  if (!oneIn(answer.data.empty() ? 2 : 5)) return spoil(answer.data);
  for (const sim::StatusWord honest = answer.status; answer.status == honest;) {
    answer.status = pick(kStatusWords) | (oneIn(4) ? byte() : 0);
  }
  if (oneIn(2)) answer.data.clear();
}

sim::Answer Mutator::endlessAnswer(const sim::Answer& honest) {
  const sim::Answer answers[] = {{{}, static_cast<sim::StatusWord>(kMoreData | byte())},
                                 {{byte()}, kMoreData | 1},
                                 {sim::Bytes(sim::kMaxShortAnswer, byte()), kMoreData},
                                 {{}, static_cast<sim::StatusWord>(kWrongLe | byte())},
                                 {{}, pick(kStatusWords)},
                                 {{}, sim::sw::kOk},
                                 honest};
  return pick(answers);
}

void Mutator::change(sim::Bytes& bytes) {
  if (bytes.empty()) return resize(bytes);
  const size_t at = position(bytes);
  const auto place = bytes.begin() + at;
  switch (below(10)) {
    case 0: return resize(bytes);
    case 1: return resizeWithLengths(bytes);
    case 2: bytes.erase(place); break;
    case 3: bytes.insert(place, byte()); break;
    case 4: std::fill_n(place, std::min(bytes.size() - at, oneIn(4) ? bytes.size() : 4), byte()); break;
    case 5: *place += oneIn(2) ? 1 : -1; break;
    case 6: *place ^= 1 << below(8); break;
    default: *place = byte(); break;
  }
}

void Mutator::resize(sim::Bytes& bytes) {
  const size_t size = !bytes.empty() && oneIn(2) ? below(bytes.size()) : bytes.size() + pick(kGrowths);
  bytes.resize(size, byte());
}

// A number that counts the bytes behind it is taken for a length, and goes on counting them. The lie then gets past the
// check of the framing, to whatever trusts the size of the value inside.
void Mutator::resizeWithLengths(sim::Bytes& bytes) {
  const sim::Bytes before = bytes;
  resize(bytes);
  for (size_t end = 1; end <= std::min(before.size(), bytes.size()); ++end) {
    for (const size_t width : {1, 2}) {
      if (end < width || end == before.size()) continue;
      if (sim::fromBigEndian(sim::ByteView(before).subspan(end - width, width)) != before.size() - end) continue;
      std::ranges::copy(sim::bigEndian(bytes.size() - end, width), bytes.begin() + (end - width));
    }
  }
}

size_t Mutator::position(const sim::Bytes& bytes) {
  return below(oneIn(2) ? std::min(bytes.size(), kFrontSize) : bytes.size());
}

uint8_t Mutator::byte() { return oneIn(3) ? static_cast<uint8_t>(random_()) : pick(kEdgeBytes); }

}  // namespace support
