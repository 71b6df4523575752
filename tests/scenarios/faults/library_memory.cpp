#include "tests/scenarios/faults/library_memory.h"

#include <wincrypt.h>
#include <winscard.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

#include "sim/common/cipher.h"
#include "sim/common/random.h"
#include "sim/handle.h"
#include "tests/support/image.h"

namespace support {
namespace {

constexpr size_t kStackSize = 1 << 20;
constexpr size_t kPageSize = 4096;

HMODULE watched;
SecretSearch* search;
size_t calls = 0;
std::string callAtHand;

void show(const std::string& what, const void* start, size_t size) {
  search->lookAt(what + " " + callAtHand, {static_cast<const uint8_t*>(start), size});
}

// ---- The two stacks ----

void* testFiber;
void* libraryFiber;
const std::function<void()>* forLibrary;
const std::function<void()>* forTest;
ULONG_PTR stackTop;

// The way back to the test has frames too. The gap keeps them off what the call has left.
void runBelowGap() {
  [[maybe_unused]] volatile uint8_t gap[kPageSize] = {};
  (*forLibrary)();
}

void WINAPI libraryFiberMain(void*) {
  ULONG_PTR stackBottom = 0;
  GetCurrentThreadStackLimits(&stackBottom, &stackTop);
  runBelowGap();
  SwitchToFiber(testFiber);
}

void showStack() {
  constexpr size_t kFarBelowAnyCall = kStackSize / 2;
  static const sim::Bytes untouched(kPageSize);
  const auto* const top = reinterpret_cast<const uint8_t*>(stackTop);
  for (const uint8_t* page = top - kFarBelowAnyCall; page != top; page += kPageSize) {
    if (std::memcmp(page, untouched.data(), kPageSize) != 0) return show("the stack after", page, top - page);
  }
}

void showVariables() {
  const IMAGE_NT_HEADERS* headers = headersOf(watched);
  for (const auto& section : std::span(IMAGE_FIRST_SECTION(headers), headers->FileHeader.NumberOfSections)) {
    if ((section.Characteristics & IMAGE_SCN_MEM_WRITE) == 0) continue;
    show("a variable after", inImage<BYTE>(watched, section.VirtualAddress), section.Misc.VirtualSize);
  }
}

template <auto kFunction, typename... Arguments>
auto outside(Arguments... arguments) {
  decltype(kFunction(arguments...)) result{};
  LibraryMemory::stepOutside([&] { result = kFunction(arguments...); });
  return result;
}

template <auto kFunction, typename Result, typename... Arguments>
constexpr auto outsideOf(Result (*)(Arguments...)) {
  return &outside<kFunction, Arguments...>;
}

// The function, for the library to call in place of an import.
template <auto kFunction>
constexpr auto kOutside = outsideOf<kFunction>(decltype(kFunction){});

// ---- Blocks. Each starts as zeros, so that what the test once kept in its place is not laid at the library's door.
// ----

struct Block {
  const char* kind;
  size_t size;
};
std::map<void*, Block> blocks;

void* taken(const char* kind, void* block, size_t size) {
  if (block != nullptr) blocks[std::memset(block, 0, size)] = {kind, size};
  return block;
}

void* givenBack(void* block) {
  if (const auto node = blocks.extract(block)) {
    show(node.mapped().kind + std::string(" freed by"), block, node.mapped().size);
  }
  return block;
}

void* heapAlloc(HANDLE heap, DWORD flags, SIZE_T size) { return taken("a block", HeapAlloc(heap, flags, size), size); }
BOOL heapFree(HANDLE heap, DWORD flags, void* block) { return HeapFree(heap, flags, givenBack(block)); }

void* virtualAlloc(void* address, SIZE_T size, DWORD type, DWORD access) {
  return taken("the protected pool", VirtualAlloc(address, size, type, access), size);
}
BOOL virtualFree(void* pages, SIZE_T size, DWORD type) { return VirtualFree(givenBack(pages), size, type); }

void* runtimeAlloc(size_t size) { return taken("a block of libcrypto's", std::malloc(size), size); }
void* runtimeAllocArray(size_t count, size_t size) { return runtimeAlloc(count * size); }
bool runtimeFree(void* block) {
  std::free(givenBack(block));
  return true;
}

// It always moves, as the real one may.
void* runtimeRealloc(void* block, size_t size) {
  void* const moved = runtimeAlloc(size);
  if (block != nullptr) std::memcpy(moved, block, std::min(size, blocks.at(block).size));
  runtimeFree(block);
  return moved;
}

// A cache file may be gone again by the end of the call.
BOOL writeFile(HANDLE file, const void* bytes, DWORD size, DWORD* written, OVERLAPPED* overlapped) {
  if (GetFileType(file) == FILE_TYPE_DISK) show("a file written by", bytes, size);
  return WriteFile(file, bytes, size, written, overlapped);
}

// ---- Memory protection ----

const sim::Bytes protectionKey = sim::randomBytes(16);
bool protectionIsIdle = false;

template <auto kTransform>
BOOL transformMemory(uint8_t* data, DWORD size, DWORD /*scope*/) {
  static_assert(CRYPTPROTECTMEMORY_BLOCK_SIZE == sim::blockSize(sim::Cipher::kAes));
  if (size % CRYPTPROTECTMEMORY_BLOCK_SIZE != 0) return FALSE;
  std::ranges::copy(kTransform(sim::Cipher::kAes, protectionKey, {data, size}), data);
  return TRUE;
}

void* WINAPI findFunction(HMODULE module, const char* name) {
  const std::string_view wanted = protectionIsIdle || IS_INTRESOURCE(name) ? "" : name;
  if (wanted == "CryptProtectMemory") return reinterpret_cast<void*>(kOutside<transformMemory<sim::encryptEcb>>);
  if (wanted == "CryptUnprotectMemory") return reinterpret_cast<void*>(kOutside<transformMemory<sim::decryptEcb>>);
  return reinterpret_cast<void*>(GetProcAddress(module, name));
}

// ---- Entries ----

template <auto kEntry, typename... Arguments>
void watchEntry(const char* name, DWORD (*&slot)(Arguments...)) {
  static const char* const entryName = name;
  static DWORD (*real)(Arguments...);
  if (slot == nullptr) return;
  real = std::exchange(slot, [](Arguments... arguments) {
    DWORD result = 0;
    LibraryMemory::run(entryName, [&] { result = real(arguments...); });
    return result;
  });
}

// Those that can meet a secret.
void watchEntries(CARD_DATA& card) {
#define WATCH(entry) watchEntry<&CARD_DATA::pfn##entry>(#entry, card.pfn##entry)
  WATCH(CardDeleteContext);
  WATCH(CardCreateContainer);
  WATCH(CardCreateContainerEx);
  WATCH(CardDeleteContainer);
  WATCH(CardGetContainerInfo);
  WATCH(CardAuthenticatePin);
  WATCH(CardAuthenticateEx);
  WATCH(CardGetChallenge);
  WATCH(CardGetChallengeEx);
  WATCH(CardAuthenticateChallenge);
  WATCH(CardUnblockPin);
  WATCH(CardChangeAuthenticator);
  WATCH(CardChangeAuthenticatorEx);
  WATCH(CardDeauthenticate);
  WATCH(CardDeauthenticateEx);
  WATCH(CardCreateFile);
  WATCH(CardReadFile);
  WATCH(CardWriteFile);
  WATCH(CardSignData);
  WATCH(CardRSADecrypt);
  WATCH(CardConstructDHAgreement);
  WATCH(CardDeriveKey);
  WATCH(CardDestroyDHAgreement);
  WATCH(CardGetProperty);
  WATCH(CardSetProperty);
  WATCH(MDImportSessionKey);
  WATCH(MDEncryptData);
  WATCH(CardImportSessionKey);
  WATCH(CardGetSharedKeyHandle);
  WATCH(CardDestroyKey);
  WATCH(CardProcessEncryptedData);
#undef WATCH
}

}  // namespace

LibraryMemory::LibraryMemory(HMODULE library, SecretSearch& secretSearch) {
  watched = library;
  search = &secretSearch;
  testFiber = ConvertThreadToFiber(nullptr);
  replacements_.emplace_back(library, "HeapAlloc", kOutside<heapAlloc>);
  replacements_.emplace_back(library, "HeapFree", kOutside<heapFree>);
  replacements_.emplace_back(library, "VirtualAlloc", kOutside<virtualAlloc>);
  replacements_.emplace_back(library, "VirtualFree", kOutside<virtualFree>);
  replacements_.emplace_back(library, "malloc", kOutside<runtimeAlloc>);
  replacements_.emplace_back(library, "calloc", kOutside<runtimeAllocArray>);
  replacements_.emplace_back(library, "realloc", kOutside<runtimeRealloc>);
  replacements_.emplace_back(library, "free", kOutside<runtimeFree>);
  replacements_.emplace_back(library, "WriteFile", kOutside<writeFile>);
  replacements_.emplace_back(library, "SCardTransmit", kOutside<SCardTransmit>);
  replacements_.emplace_back(library, "SCardControl", kOutside<SCardControl>);
  replacements_.emplace_back(library, "GetProcAddress", &findFunction);
}

LibraryMemory::~LibraryMemory() { ConvertFiberToThread(); }

void LibraryMemory::run(const std::string& name, const std::function<void()>& call) {
  callAtHand = "call " + std::to_string(++calls) + " (" + name + ")";
  libraryFiber = CreateFiber(kStackSize, libraryFiberMain, nullptr);
  if (libraryFiber == nullptr) sim::throwWindowsError("CreateFiber");
  forLibrary = &call;
  for (SwitchToFiber(libraryFiber); forTest != nullptr; SwitchToFiber(libraryFiber)) {
    (*std::exchange(forTest, nullptr))();
  }

  showStack();
  showVariables();
  for (const auto& [start, block] : blocks) show(block.kind + std::string(" after"), start, block.size);
  DeleteFiber(libraryFiber);
}

sim::ResultCode LibraryMemory::acquire(sim::Context& context) {
  sim::ResultCode status;
  run("CardAcquireContext", [&] { status = context.acquire(); });
  watchEntries(context.data());
  return status;
}

void LibraryMemory::stepOutside(const std::function<void()>& work) {
  if (GetCurrentFiber() == testFiber) return work();
  forTest = &work;
  SwitchToFiber(testFiber);
}

void LibraryMemory::leaveProtectionIdle() { protectionIsIdle = true; }

}  // namespace support
