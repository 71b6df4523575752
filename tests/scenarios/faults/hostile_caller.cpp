/*
 * Lays out the arguments of a call in guarded memory and spoils at most one of them. Each argument
 * takes the same path: its possible distortions are recorded under its name, the chosen one is
 * applied if the name matches, and lay gives the result an address. A caller without a distortion
 * thus yields the honest call and the list from which later callers are made. The pages belong to
 * the caller, so the pointers it hands out are valid only while it lives.
 */
#include "tests/scenarios/faults/hostile_caller.h"

#include <bit>
#include <sstream>

namespace support {
namespace {

using Place = HostileCaller::Place;

// The fence in lay is placed by this number, so it has to be the page size of the system.
constexpr size_t kPageSize = 4096;
constexpr uint8_t kFiller = 'a';

// Indexed by the value of Place, so the order must be that of the enumerators.
constexpr const char* kPlaceNames[] = {"good",
                                       "null",
                                       "just above null",
                                       "unreadable",
                                       "outside the address space",
                                       "the last address",
                                       "half there",
                                       "without its last byte",
                                       "read-only",
                                       "not aligned"};

// Each side of every limit that the interface has for versions, roles, key specs and containers, and the high flags.
constexpr uint64_t kNumbers[] = {0,          1,          2,           3,          4,          6,
                                 7,          8,          9,           15,         32,         0xFF,
                                 0x100,      0x7FFF,     0x10000000,  0x20000000, 0x40000000, 0x7FFFFFFF,
                                 0x80000000, 0xFFFFFFFF, 0x100000001, UINT64_MAX};

// Beyond a short command, a key, the library's command buffer and a card file.
constexpr size_t kRealSizes[] = {0, 1, 257, 600, 5000, 0x10001};
// Only the stated length becomes one of these, while the memory stays as it was. With kRealSizes,
// memory and length change together.
constexpr DWORD kFalseSizes[] = {0x7FFFFFFF, 0xFFFFFFFF};

// Where records keep their lengths.
constexpr size_t kHeaderWords = 9;
constexpr uint32_t kHeaderValues[] = {0, 0x4000, 0xFFFFFFFF};

constexpr size_t kTextLengths[] = {0, 9, 259, 260, 70000};

std::string hex(uint64_t number) {
  std::ostringstream text;
  text << "0x" << std::hex << number;
  return text.str();
}

// The address of a place that needs no memory.
std::optional<uintptr_t> bareAddress(Place place) {
  // No value means that lay must provide memory. The top address is the last one aligned to 8, so
  // an access of more than 8 bytes there runs past the end.
  switch (place) {
    case Place::kNull: return 0;
    case Place::kLow: return 0x10;
    case Place::kWild: return 0xDEADBEEFDEADBEE0;
    case Place::kTop: return UINTPTR_MAX - 7;
    default: return std::nullopt;
  }
}

// How much of the contents stands before the fence, and how much room is left between.
size_t distanceFromFence(Place place, size_t size) {
  // For 20 bytes, kHalfThere leaves 20 / 2 = 10, rounded down to 8, so that the start stays
  // aligned and only the missing memory can be at fault. kOdd gives 21, and for 21 bytes 23: an
  // odd distance from a page boundary is an odd address, and the contents still fit.
  switch (place) {
    case Place::kUnreadable: return 0;
    case Place::kHalfThere: return size / 2 / alignof(void*) * alignof(void*);
    case Place::kLastByteMissing: return size - 1;
    case Place::kOdd: return (size + 1) | 1;
    default: return size;
  }
}

}  // namespace

HostileCaller::Buffer HostileCaller::input(const char* name, const sim::Input& contents, Use use) {
  offerContents(name, contents.size());
  return output(name, contents, use);
}

HostileCaller::Buffer HostileCaller::output(const char* name, const sim::Input& preset, Use use) {
  offerMemory(name, use);
  offerPlace(name, Place::kLastByteMissing, use != Use::kIgnored);
  offerSizes(name, preset.size());
  for (const DWORD size : kFalseSizes) {
    offer(
        name, "said to have " + hex(size) + " bytes", [size](Argument& buffer) { buffer.number = size; },
        use != Use::kIgnored);
  }
  return layBuffer(name, preset);
}

HostileCaller::Buffer HostileCaller::value(const char* name, const sim::Input& contents) {
  offerSizes(name, contents.size());
  offerContents(name, contents.size());
  return layBuffer(name, contents);
}

// No length is passed along with a blob, so no false or changed sizes are offered.
BYTE* HostileCaller::blob(const char* name, const sim::Input& contents) {
  offerMemory(name, Use::kRequired);
  offerPlace(name, Place::kLastByteMissing, true);
  offerPlace(name, Place::kOdd);
  offerContents(name, contents.size());
  return lay(distorted(name, {contents.bytes()}));
}

uint64_t HostileCaller::takeNumber(const char* name, uint64_t value, size_t size) {
  for (const uint64_t number : kNumbers) {
    // Leaves out the honest value, which would distort nothing, and numbers too wide for the type.
    // With 4 bytes, 0xFFFFFFFF needs 32 bits and stays, while 0x100000001 needs 33 and is skipped.
    if (number == value || std::bit_width(number) > 8 * size) continue;
    offer(name, hex(number), [number](Argument& argument) { argument.number = number; });
  }
  return distorted(name, {.number = value}).number;
}

void* HostileCaller::takeAddress(const char* name, void* value, Use use) {
  offerAddresses(name, use);
  const Argument argument = distorted(name, {});
  // The target cannot be copied, so a good pointer is returned as it came. For kUnreadable, the
  // empty contents make lay return the fence itself.
  return argument.place == Place::kGood ? value : lay(argument);
}

void* HostileCaller::takeRecord(const char* name, sim::ByteView bytes, Use use) {
  offerMemory(name, use);
  return lay(distorted(name, {sim::bytesOf(bytes)}));
}

void* HostileCaller::takeText(const char* name, sim::ByteView bytes, size_t characterSize, Use use) {
  offerMemory(name, use);
  offer(
      name, "without its terminator",
      [characterSize](Argument& text) { text.contents.resize(text.contents.size() - characterSize); },
      use != Use::kIgnored);
  // The lengths leave out the terminator, for which one more character is added: 260 wide
  // characters take 522 bytes. A long text may be accepted, so no refusal is demanded.
  for (const size_t length : kTextLengths) {
    offer(name, "a text of " + std::to_string(length) + " characters", [=](Argument& text) {
      text.contents = sim::paddedTo(sim::Bytes(length * characterSize, kFiller), (length + 1) * characterSize);
    });
  }
  return lay(distorted(name, {sim::bytesOf(bytes)}));
}

void HostileCaller::offer(const char* name, const std::string& description, std::function<void(Argument&)> apply,
                          bool mustBeRefused) {
  distortions_.push_back({name, description, std::move(apply), mustBeRefused});
}

void HostileCaller::offerPlace(const char* name, Place place, bool mustBeRefused) {
  offer(
      name, kPlaceNames[static_cast<int>(place)], [place](Argument& argument) { argument.place = place; },
      mustBeRefused);
}

// Null must be refused only where the argument is required. The other bad addresses must be
// refused for optional ones too.
void HostileCaller::offerAddresses(const char* name, Use use) {
  offerPlace(name, Place::kNull, use == Use::kRequired);
  for (const Place place : {Place::kLow, Place::kUnreadable, Place::kWild, Place::kTop}) {
    offerPlace(name, place, use != Use::kIgnored);
  }
}

void HostileCaller::offerMemory(const char* name, Use use) {
  offerAddresses(name, use);
  offerPlace(name, Place::kHalfThere, use != Use::kIgnored);
  offerPlace(name, Place::kReadOnly);
}

void HostileCaller::offerSizes(const char* name, size_t size) {
  offerPlace(name, Place::kOdd);
  offer(name, "null and empty", [](Argument& buffer) { buffer = {.place = Place::kNull}; });
  offer(name, "unreadable and empty", [](Argument& buffer) { buffer = {.place = Place::kUnreadable}; });
  std::vector<size_t> sizes = {size - 1, size + 1};
  std::ranges::copy(kRealSizes, std::back_inserter(sizes));
  for (const size_t other : sizes) {
    offer(name, "of " + std::to_string(other) + " bytes", [other](Argument& buffer) {
      buffer = {sim::paddedTo(buffer.contents, other, kFiller), other};
    });
  }
}

void HostileCaller::offerContents(const char* name, size_t size) {
  for (const uint8_t byte : {uint8_t{0x00}, uint8_t{0xFF}}) {
    offer(name, "filled with " + hex(byte), [byte](Argument& buffer) { std::ranges::fill(buffer.contents, byte); });
  }
  // Covers whole words only, and at most kHeaderWords of them: 20 bytes give words 0 to 4, and 60
  // bytes give 0 to 8.
  for (size_t word = 0; word < std::min(kHeaderWords, size / sizeof(uint32_t)); ++word) {
    for (const uint32_t value : kHeaderValues) {
      offer(name, "with " + hex(value) + " as word " + std::to_string(word), [=](Argument& buffer) {
        if (word < buffer.contents.size() / sizeof value)
          std::memcpy(&buffer.contents[word * sizeof value], &value, sizeof value);
      });
    }
  }
}

HostileCaller::Argument HostileCaller::distorted(const char* name, Argument argument) const {
  // Matches by name alone, so two arguments of one call that share a name would be spoilt
  // together.
  if (distortion_ && distortion_->argument == name) distortion_->apply(argument);
  return argument;
}

HostileCaller::Buffer HostileCaller::layBuffer(const char* name, const sim::Input& contents) {
  const Argument argument = distorted(name, {contents.bytes(), contents.size()});
  return {lay(argument), static_cast<DWORD>(argument.number)};
}

BYTE* HostileCaller::lay(const Argument& argument) {
  if (const auto address = bareAddress(argument.place)) return reinterpret_cast<BYTE*>(*address);

  const size_t distance = distanceFromFence(argument.place, argument.contents.size());
  // Whole pages, and at least one: a distance of 20 gives 4096 bytes, and 4096 gives 8192. The
  // page after them is reserved but never committed, which makes it the fence.
  const size_t room = (distance / kPageSize + 1) * kPageSize;
  auto* const pages = static_cast<BYTE*>(VirtualAlloc(nullptr, room + kPageSize, MEM_RESERVE, PAGE_NOACCESS));
  memory_.emplace_back(pages);
  VirtualAlloc(pages, room, MEM_COMMIT, PAGE_READWRITE);
  BYTE* const start = pages + room - distance;
  // The distance is the smaller for contents that are cut off, and the contents are for kOdd,
  // which leaves a gap before the fence.
  std::copy_n(argument.contents.begin(), std::min(distance, argument.contents.size()), start);
  DWORD before = 0;
  // Has to follow the copy, which could not write to read-only pages.
  if (argument.place == Place::kReadOnly) VirtualProtect(pages, room, PAGE_READONLY, &before);
  return start;
}

}  // namespace support
