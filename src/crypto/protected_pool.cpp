#include "crypto/protected_pool.h"

#include <windows.h>

#include <cstdlib>
#include <new>

#include "crypto/random.h"
#include "tool/base/list.h"
#include "tool/base/lock.h"
#include "tool/base/once.h"

namespace vornik {
namespace {

constexpr size_t kBlockAlignment = 16;
constexpr size_t kMaxBlockSize = 1 << 30;  // well inside what a block's header can count

constexpr size_t roundUp(size_t size, size_t unit) { return (size + unit - 1) / unit * unit; }

// A block begins with the count of the bytes that follow: positive when they are in use, negative when they are free.
class Block {
 public:
  // The header included. Every block is a multiple of the alignment.
  static constexpr size_t extentFor(size_t dataSize) { return roundUp(dataSize, kBlockAlignment) + kBlockAlignment; }

  size_t extent() const { return sizeof count_ + static_cast<size_t>(std::abs(count_)); }
  bool isFree() const { return count_ < 0; }
  void* data() { return this + 1; }
  Block* next() { return this + extent() / sizeof(Block); }

  void markUsed(size_t newExtent) { count_ = static_cast<int32_t>(newExtent - sizeof count_); }
  void markFree(size_t newExtent) { count_ = -static_cast<int32_t>(newExtent - sizeof count_); }

 private:
  int32_t count_;
};

// The start of a run of locked pages. The blocks fill the rest of it.
struct alignas(kBlockAlignment) Chunk : LIST_NODE {
  size_t areaSize = 0;

  Block* begin() { return reinterpret_cast<Block*>(this + 1); }
  Block* end() { return begin() + areaSize / sizeof(Block); }
  bool isEmpty() { return begin()->isFree() && begin()->next() == end(); }
};

constinit CriticalSection poolLock;
constinit LIST_NODE chunks{&chunks, &chunks};
constinit Lazy<size_t> pageSize;

size_t queryPageSize() {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  return system.dwPageSize;
}

Chunk* createChunk(size_t extent) {
  const size_t size = roundUp(sizeof(Chunk) + extent, pageSize.get(queryPageSize));
  void* const pages = VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE);
  if (!pages) return nullptr;
  if (!VirtualLock(pages, size)) {
    VirtualFree(pages, 0, MEM_RELEASE);
    return nullptr;
  }
  Chunk* const chunk = new (pages) Chunk;
  chunk->areaSize = size - sizeof(Chunk);
  chunk->begin()->markFree(chunk->areaSize);
  listInsertAfter(chunks, *chunk);
  return chunk;
}

void releaseChunk(Chunk& chunk) {
  listRemove(chunk);
  const MutableBytes pages(reinterpret_cast<uint8_t*>(&chunk), sizeof(Chunk) + chunk.areaSize);
  cryptoWipe(pages);
  VirtualUnlock(pages.data(), pages.size());
  VirtualFree(pages.data(), 0, MEM_RELEASE);
}

void* allocateIn(Chunk& chunk, size_t extent) {
  for (Block* block = chunk.begin(); block != chunk.end(); block = block->next()) {
    if (!block->isFree() || block->extent() < extent) continue;
    const size_t rest = block->extent() - extent;
    block->markUsed(extent);
    if (rest > 0) block->next()->markFree(rest);
    return block->data();
  }
  return nullptr;
}

// False when the block is not one of this chunk's.
bool freeIn(Chunk& chunk, const void* data) {
  Block* previous = nullptr;
  Block* block = chunk.begin();
  for (; block != chunk.end() && block->data() != data; block = block->next()) previous = block;
  if (block == chunk.end()) return false;

  const bool nextIsFree = block->next() != chunk.end() && block->next()->isFree();
  block->markFree(block->extent() + (nextIsFree ? block->next()->extent() : 0));
  if (previous && previous->isFree()) previous->markFree(previous->extent() + block->extent());
  return true;
}

}  // namespace

void protMemInit() { poolLock.create(); }

void protMemFinal() {
  while (chunks.next != &chunks) releaseChunk(static_cast<Chunk&>(*chunks.next));
  poolLock.destroy();
}

void protMemLock() { poolLock.enter(); }

void protMemUnlock() { poolLock.leave(); }

void* protMemPoolAlloc(size_t size) {
  if (size > kMaxBlockSize) return nullptr;
  const size_t extent = Block::extentFor(size);
  for (LIST_NODE* node = chunks.next; node != &chunks; node = node->next) {
    if (void* const data = allocateIn(static_cast<Chunk&>(*node), extent)) return data;
  }
  Chunk* const chunk = createChunk(extent);
  return chunk ? allocateIn(*chunk, extent) : nullptr;
}

void protMemPoolFree(void* block) {
  for (LIST_NODE* node = chunks.next; node != &chunks; node = node->next) {
    auto& chunk = static_cast<Chunk&>(*node);
    if (!freeIn(chunk, block)) continue;
    if (chunk.isEmpty()) releaseChunk(chunk);
    return;
  }
}

}  // namespace vornik
