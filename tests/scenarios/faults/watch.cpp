#include "tests/scenarios/faults/watch.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <span>

namespace support {
namespace {

constexpr auto kPatience = std::chrono::seconds(45);

HMODULE watched;
std::mutex mutex;
std::string stepAtHand;
size_t steps = 0;

void printLibraryFrames() {
  std::array<void*, 48> frames{};
  const size_t depth = CaptureStackBackTrace(0, frames.size(), frames.data(), nullptr);
  for (void* const frame : std::span(frames).first(depth)) {
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(frame, &region, sizeof region) == 0 || region.AllocationBase != watched) continue;
    std::printf("  vornik.dll+0x%llx\n", reinterpret_cast<uintptr_t>(frame) - reinterpret_cast<uintptr_t>(watched));
  }
}

void giveUp(const char* what) {
  std::printf("The library %s: %s\n", what, Watch::currentStep().c_str());
  printLibraryFrames();
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), EXIT_FAILURE);
}

// The library's own handler runs on top of the frames that failed, so they are still on the stack.
void WINAPI onExit(UINT) { giveUp("trapped or asserted"); }

void awaitHang(const std::stop_token& stop) {
  std::condition_variable_any stopped;
  std::unique_lock lock(mutex);
  for (size_t seen = SIZE_MAX; seen != steps;) {
    seen = steps;
    if (stopped.wait_for(lock, stop, kPatience, [&] { return stop.stop_requested(); })) return;
  }
  lock.unlock();
  giveUp("hangs");
}

}  // namespace

Watch::Watch(HMODULE library) : watchdog_(awaitHang) {
  watched = library;
  replacements_.emplace_back(library, "ExitProcess", &onExit);
  replacements_.emplace_back(
      library, "MessageBoxA", +[] { return IDOK; });
  replacements_.emplace_back(
      library, "MessageBoxW", +[] { return IDOK; });
  replacements_.emplace_back(
      library, "DialogBoxParamW", +[] { return INT_PTR{IDCANCEL}; });
  // Without a window manager, each notice would take seconds to show.
  replacements_.emplace_back(
      library, "CreateDialogParamW", +[] { return HWND{}; });
}

void Watch::step(std::string description) {
  const std::scoped_lock lock(mutex);
  stepAtHand = std::move(description);
  ++steps;
}

std::string Watch::currentStep() {
  const std::scoped_lock lock(mutex);
  return stepAtHand;
}

}  // namespace support
