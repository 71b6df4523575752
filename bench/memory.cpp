/*
 * Weighs the process before and after some work of the library, and reports the difference in
 * bytes and in handles. The weight is the sum of the busy blocks on the process's heaps and of the
 * pages that the library takes through VirtualAlloc. Those pages are known only from the diverted
 * imports, so a meter has to exist before the work that it weighs.
 */
#include "bench/memory.h"

#include <array>
#include <span>

#include "tests/support/module_heap.h"

namespace bench {
namespace {

constexpr long long kKibibyte = 1024;
constexpr size_t kMaxHeaps = 64;
constexpr int kWarmUpCycles = 100;
constexpr int kCycles = 10'000;
constexpr Target kNone{.atMost = 0};

long long bytesIn(HANDLE heap) {
  long long bytes = 0;
  PROCESS_HEAP_ENTRY entry{};
  // Keeps other threads from changing the heap between two steps of the walk.
  HeapLock(heap);
  while (HeapWalk(heap, &entry)) {
    // Free blocks are left out, so a heap that grew and was emptied again does not look like a
    // leak.
    if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += entry.cbData;
  }
  HeapUnlock(heap);
  return bytes;
}

// Counts the bytes in use. One at a time.
class MemoryMeter {
 public:
  explicit MemoryMeter(World& world) : world_(world) {}

  long long bytes() const {
    // Has to come before the walk, or the log's own growth would be counted.
    world_.clearServiceLog();
    std::array<HANDLE, kMaxHeaps> heaps{};
    long long total = pageBytes_;
    for (const HANDLE heap : std::span(heaps).first(GetProcessHeaps(heaps.size(), heaps.data()))) {
      total += bytesIn(heap);
    }
    return total;
  }

 private:
  static long long sizeOf(void* pages) {
    MEMORY_BASIC_INFORMATION region{};
    // Windows reports whole pages: with pages of 4 KiB, a request for 100 bytes counts as 4096.
    VirtualQuery(pages, &region, sizeof region);
    return static_cast<long long>(region.RegionSize);
  }

  static void* WINAPI takePages(void* address, SIZE_T size, DWORD type, DWORD protection) {
    void* const pages = VirtualAlloc(address, size, type, protection);
    if (pages != nullptr) pageBytes_ += sizeOf(pages);
    return pages;
  }

  static BOOL WINAPI freePages(void* pages, SIZE_T size, DWORD type) {
    // The size must be asked for before the pages go. The parameter cannot stand in for it, since
    // a release with MEM_RELEASE passes 0.
    pageBytes_ -= sizeOf(pages);
    return VirtualFree(pages, size, type);
  }

  // Static because the replacements are plain functions without an object. Only differences
  // between two readings mean anything.
  static inline long long pageBytes_ = 0;
  World& world_;
  const support::ImportReplacement take_{sim::library(), "VirtualAlloc", &takePages};
  const support::ImportReplacement free_{sim::library(), "VirtualFree", &freePages};
};

void cycle(sim::Reader& reader, int times) {
  // The session is a temporary, so each turn releases its context before the next one binds.
  for (int count = 0; count < times; ++count) sign(*bindAndLogIn(reader));
}

}  // namespace

void measureContextSize(Table& table, World& world, sim::Reader& fullCard) {
  const MemoryMeter meter(world);
  const long long before = meter.bytes();
  const Session session = bindAndLogIn(fullCard);
  listContainers(*session);
  sign(*session);
  const long long held = meter.bytes() - before;
  // Rounds up, so 2049 bytes count as 3 KiB.
  table.addCount("KiB held by a context on a full card", (held + kKibibyte - 1) / kKibibyte, {.atMost = 256});
}

void measureGrowth(Table& table, World& world, sim::Reader& fullCard) {
  const MemoryMeter meter(world);
  // Lets whatever is allocated once settle before the first reading, since afterwards a single
  // byte of growth is a miss.
  cycle(fullCard, kWarmUpCycles);
  const long long bytesBefore = meter.bytes();
  const int handlesBefore = support::openHandleCount();
  cycle(fullCard, kCycles);
  const long long bytes = meter.bytes() - bytesBefore;
  const int handles = support::openHandleCount() - handlesBefore;
  table.addCount("Growth over 10,000 cycles of bind, sign, release: bytes", bytes, kNone);
  table.addCount("Growth over 10,000 cycles of bind, sign, release: handles", handles, kNone);
}

}  // namespace bench
