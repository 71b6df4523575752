#include "sim/provider/caller_heap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace sim::caller_heap {
namespace {

constexpr uint8_t kRubbish = 0xCD;

std::mutex mutex;
std::map<void*, size_t> sizes;
size_t allocationsUntilFailure = 0;

size_t sizeOf(void* block) {
  const std::scoped_lock lock(mutex);
  const auto found = sizes.find(block);
  if (found != sizes.end()) return found->second;
  std::fprintf(stderr, "%p is not a block of the caller's heap\n", block);
  std::abort();
}

}  // namespace

void* WINAPI allocate(SIZE_T size) {
  const std::scoped_lock lock(mutex);
  if (allocationsUntilFailure != 0 && --allocationsUntilFailure == 0) return nullptr;
  void* block = std::malloc(size);
  if (block == nullptr) return nullptr;
  sizes[block] = size;
  return std::memset(block, kRubbish, size);
}

void* WINAPI reallocate(void* block, SIZE_T size) {
  void* moved = allocate(size);
  if (moved != nullptr && block != nullptr) {
    std::memcpy(moved, block, std::min<size_t>(size, sizeOf(block)));
    release(block);
  }
  return moved;
}

void WINAPI release(void* block) {
  if (block == nullptr) return;
  SecureZeroMemory(block, sizeOf(block));
  const std::scoped_lock lock(mutex);
  sizes.erase(block);
  std::free(block);
}

Bytes take(void* block, size_t size) {
  if (size > (block == nullptr ? 0 : sizeOf(block))) throw std::length_error("a result is longer than its block");
  const auto* bytes = static_cast<const uint8_t*>(block);
  Bytes copy(bytes, bytes + size);
  release(block);
  return copy;
}

size_t liveBlocks() {
  const std::scoped_lock lock(mutex);
  return sizes.size();
}

void releaseAll() {
  const std::scoped_lock lock(mutex);
  for (const auto& [block, size] : std::exchange(sizes, {})) std::free(block);
}

void failAt(size_t n) {
  const std::scoped_lock lock(mutex);
  allocationsUntilFailure = n;
}

}  // namespace sim::caller_heap
