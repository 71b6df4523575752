#include "tests/scenarios/faults/ledger.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "sim/provider/caller_heap.h"
#include "sim/provider/padding.h"
#include "tests/support/environment.h"
#include "tests/support/image.h"

namespace support {
namespace {

using Source = Ledger::Source;

constexpr const char* kSourceNames[] = {"the process heap", "the C runtime", "whole pages", "the caller's heap"};

struct Request {
  Source source;
  std::array<void*, 24> stack{};
};

// The innermost frames of a stack, this file's among them. libcrypto has many ways to each of its allocations, which
// all end in the same few lines of ours.
using Place = std::vector<void*>;
constexpr size_t kPlaceDepth = 16;
constexpr size_t kLibcryptoPlaceDepth = 6;

const bool isReplay = !getVariable(Ledger::kReplayVariable).empty();

HMODULE watched;
std::map<void*, Request> held;
int locksHeld = 0;

size_t requestCount = 0;
size_t firstToRefuse = 0;
size_t lastToRefuse = 0;
Ledger::Shortage plannedShortage;
std::optional<std::set<Place>> knownPlaces;
std::optional<Request> firstRefused;

Request withStack(Source source) {
  Request request{source};
  CaptureStackBackTrace(0, request.stack.size(), request.stack.data(), nullptr);
  return request;
}

std::string describe(const Request& request) {
  std::ostringstream text;
  text << kSourceNames[static_cast<int>(request.source)] << std::hex;
  for (void* const frame : request.stack) {
    const auto offset = reinterpret_cast<uintptr_t>(frame) - reinterpret_cast<uintptr_t>(watched);
    if (offset < headersOf(watched)->OptionalHeader.SizeOfImage) text << " +0x" << offset;
  }
  return text.str();
}

bool refuses(Source source) {
  if (++requestCount < firstToRefuse || requestCount > lastToRefuse) return false;
  if (firstRefused) return true;

  const Request request = withStack(source);
  const Place place(request.stack.data(),
                    &request.stack[source == Source::kRuntime ? kLibcryptoPlaceDepth : kPlaceDepth]);
  if (knownPlaces && !knownPlaces->insert(place).second) return false;
  if (isReplay) std::cout << "refusing " << describe(request) << std::endl;
  firstRefused = request;
  firstToRefuse = requestCount;
  if (plannedShortage == Ledger::Shortage::kOnce) lastToRefuse = requestCount;
  return true;
}

// Walking the stack is slow, so only a replay knows where each block came from.
void* taken(void* block, Source source) {
  if (block != nullptr) held[block] = isReplay ? withStack(source) : Request{source};
  return block;
}

void givenBack(void* block) {
  if (block == nullptr || held.erase(block) != 0) return;
  std::printf("%p is freed twice, or was never allocated: %s\n", block, describe(withStack(Source::kHeap)).c_str());
  ExitProcess(EXIT_FAILURE);
}

void* WINAPI heapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
  return refuses(Source::kHeap) ? nullptr : taken(HeapAlloc(heap, flags, size), Source::kHeap);
}

BOOL WINAPI heapFree(HANDLE heap, DWORD flags, void* block) {
  givenBack(block);
  return HeapFree(heap, flags, block);
}

void* WINAPI virtualAlloc(void* address, SIZE_T size, DWORD type, DWORD protection) {
  return refuses(Source::kPages) ? nullptr : taken(VirtualAlloc(address, size, type, protection), Source::kPages);
}

BOOL WINAPI virtualFree(void* pages, SIZE_T size, DWORD type) {
  givenBack(pages);
  return VirtualFree(pages, size, type);
}

void* runtimeRealloc(void* block, size_t size) {
  if (refuses(Source::kRuntime)) return nullptr;
  givenBack(block);
  return taken(std::realloc(block, size), Source::kRuntime);
}

void* runtimeMalloc(size_t size) { return runtimeRealloc(nullptr, size); }

void* runtimeCalloc(size_t count, size_t size) {
  return refuses(Source::kRuntime) ? nullptr : taken(std::calloc(count, size), Source::kRuntime);
}

void runtimeFree(void* block) {
  givenBack(block);
  std::free(block);
}

void* WINAPI callerAllocate(SIZE_T size) {
  return refuses(Source::kCaller) ? nullptr : sim::caller_heap::allocate(size);
}

void* WINAPI callerReallocate(void* block, SIZE_T size) {
  return refuses(Source::kCaller) ? nullptr : sim::caller_heap::reallocate(block, size);
}

DWORD WINAPI callerPad(CARD_SIGNING_INFO* info, DWORD width, DWORD* paddedSize, BYTE** padded) {
  return refuses(Source::kCaller) ? ERROR_OUTOFMEMORY : sim::padForSigning(info, width, paddedSize, padded);
}

// Stands in for a function that takes a lock (+1) or gives one back (-1), and counts the calls that succeed.
template <auto* kFunction, int kChange, typename Result, typename... Arguments>
Result WINAPI counted(Arguments... arguments) {
  if constexpr (std::is_void_v<Result>) {
    kFunction(arguments...);
    locksHeld += kChange;
  } else {
    const Result result = kFunction(arguments...);
    if (std::is_same_v<Result, BOOL> ? result != FALSE : result == ERROR_SUCCESS) locksHeld += kChange;
    return result;
  }
}

template <auto* kFunction, int kChange, typename Result, typename... Arguments>
auto* countedLike(Result(WINAPI*)(Arguments...)) {
  return &counted<kFunction, kChange, Result, Arguments...>;
}

}  // namespace

#define COUNT_LOCKS(function, change) \
  replacements_.emplace_back(library, #function, countedLike<&function, change>(&function))

Ledger::Ledger(HMODULE library) {
  watched = library;
  replacements_.emplace_back(library, "HeapAlloc", &heapAlloc);
  replacements_.emplace_back(library, "HeapFree", &heapFree);
  replacements_.emplace_back(library, "VirtualAlloc", &virtualAlloc);
  replacements_.emplace_back(library, "VirtualFree", &virtualFree);
  replacements_.emplace_back(library, "malloc", &runtimeMalloc);
  replacements_.emplace_back(library, "calloc", &runtimeCalloc);
  replacements_.emplace_back(library, "realloc", &runtimeRealloc);
  replacements_.emplace_back(library, "free", &runtimeFree);

  COUNT_LOCKS(EnterCriticalSection, +1);
  COUNT_LOCKS(LeaveCriticalSection, -1);
  COUNT_LOCKS(AcquireSRWLockExclusive, +1);
  COUNT_LOCKS(ReleaseSRWLockExclusive, -1);
  COUNT_LOCKS(AcquireSRWLockShared, +1);
  COUNT_LOCKS(ReleaseSRWLockShared, -1);
  COUNT_LOCKS(WaitForSingleObject, +1);
  COUNT_LOCKS(ReleaseMutex, -1);
  COUNT_LOCKS(LockFileEx, +1);
  COUNT_LOCKS(UnlockFile, -1);
  COUNT_LOCKS(SCardBeginTransaction, +1);
  COUNT_LOCKS(SCardEndTransaction, -1);
}

void Ledger::watch(CARD_DATA& context) {
  context.pfnCspAlloc = callerAllocate;
  context.pfnCspReAlloc = callerReallocate;
  context.pfnCspPadData = callerPad;
}

void Ledger::refuseAt(size_t n, Shortage shortage) {
  requestCount = 0;
  firstToRefuse = n;
  lastToRefuse = SIZE_MAX;
  plannedShortage = shortage;
  firstRefused.reset();
}

void Ledger::stopRefusing() { lastToRefuse = 0; }
void Ledger::skipKnownPlaces() { knownPlaces.emplace(); }

bool Ledger::hasRefused() { return firstRefused.has_value(); }
size_t Ledger::refusedNumber() { return firstToRefuse; }
bool Ledger::refusedFrom(Source source) { return firstRefused && firstRefused->source == source; }
std::string Ledger::refusal() { return firstRefused ? describe(*firstRefused) : "nothing"; }

size_t Ledger::blocks(Source source) {
  return std::ranges::count(held, source, [](const auto& entry) { return entry.second.source; });
}

std::string Ledger::reclaimBlocks() {
  std::string text;
  for (const auto& [block, request] : std::exchange(held, {})) {
    text += "\n  " + describe(request);
    if (request.source == Source::kHeap) HeapFree(GetProcessHeap(), 0, block);
    if (request.source == Source::kRuntime) std::free(block);
    if (request.source == Source::kPages) VirtualFree(block, 0, MEM_RELEASE);
  }
  return text;
}

int Ledger::locks() { return locksHeld; }

}  // namespace support
