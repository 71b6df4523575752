// The memory that the base provider lends to the library. Its callbacks carry no context, so there is one per process.
#pragma once

#include <windows.h>

#include "sim/card.h"

namespace sim::caller_heap {

// A new block is filled with rubbish. Giving back a block that is not out ends the process.
void* WINAPI allocate(SIZE_T size);
void* WINAPI reallocate(void* block, SIZE_T size);
void WINAPI release(void* block);

// Copies a block that the library returned, and frees it. Throws if the block is shorter than the library said.
Bytes take(void* block, size_t size);

size_t liveBlocks();

// For a test that cannot tell which blocks it was given.
void releaseAll();

// Makes the n-th allocation from now fail (1 is the next).
void failAt(size_t n);

}  // namespace sim::caller_heap
