#include <windows.h>

#include <gtest/gtest.h>

#include "sim/provider/context.h"
#include "tests/support/child_process.h"
#include "tests/support/module_heap.h"
#include "tests/support/sandbox.h"
#include "tests/support/trace_decoder.h"

namespace support {
namespace {

constexpr const char* kLibrary = "vornik.dll";

// The attach allocates before any import can be replaced, so the whole heap is counted.
int blocksInProcessHeap() {
  int count = 0;
  HeapLock(GetProcessHeap());
  for (PROCESS_HEAP_ENTRY entry{}; HeapWalk(GetProcessHeap(), &entry);) {
    if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) ++count;
  }
  HeapUnlock(GetProcessHeap());
  return count;
}

DWORD firstFreeThreadSlot() {
  const DWORD slot = TlsAlloc();
  TlsFree(slot);
  return slot;
}

// The thread that loads the library gets a record in it, and lives on when another unloads it.
void loadAndUnload() {
  const HMODULE library = LoadLibraryA(kLibrary);
  ASSERT_NE(library, nullptr);
  EXPECT_NE(GetProcAddress(library, "CardAcquireContext"), nullptr);
  onWindowsThread([library] { FreeLibrary(library); });
  ASSERT_EQ(GetModuleHandleA(kLibrary), nullptr);
}

TEST(Loading, LeavesNothingBehindHoweverOftenItIsRepeated) {
  if (ranAgainAs("loader.exe")) return;  // in which no other test has pinned the library
  constexpr int kRounds = 50;
  const Sandbox sandbox;
  // What the library imports stays loaded, so that what those libraries lose is not counted.
  for (const char* name :
       {"bcrypt", "comctl32", "credui", "crypt32", "ncrypt", "shlwapi", "user32", "version", "ws2_32"}) {
    LoadLibraryA(name);
  }
  loadAndUnload();
  EXPECT_TRUE(std::filesystem::is_directory(sandbox.cacheFolder()));

  const int blocks = blocksInProcessHeap();
  const int handles = openHandleCount();
  const DWORD slot = firstFreeThreadSlot();
  for (int round = 0; round < kRounds; ++round) loadAndUnload();
  EXPECT_LT(blocksInProcessHeap() - blocks, kRounds / 2);
  EXPECT_EQ(settledHandleCount(handles), handles);
  EXPECT_EQ(firstFreeThreadSlot(), slot);
}

TEST(Loading, ThreadsThatEndCloseTheirTracesAndFreeTheirRecords) {
  if (ranAgainAs("threads.exe")) return;
  const Sandbox sandbox;
  switchTracingOn(sandbox);
  const auto callOnNewThread = [] { onWindowsThread([] { sim::libraryEntry()(nullptr, 0); }); };
  callOnNewThread();

  const ModuleHeap heap(sim::library());
  const int handles = openHandleCount();
  for (int round = 0; round < 20; ++round) callOnNewThread();
  EXPECT_EQ(heap.blocks(), 0);
  EXPECT_EQ(settledHandleCount(handles), handles);
  EXPECT_TRUE(readTraces(sandbox).has("CardAcquireContext"));

  FreeLibrary(sim::library());
  EXPECT_NE(GetModuleHandleA(kLibrary), nullptr) << "a library that traces stays loaded";
}

}  // namespace
}  // namespace support
