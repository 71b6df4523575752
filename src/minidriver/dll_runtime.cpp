// The few routines that compiled C++ expects of a runtime. The DLL is linked without libstdc++ and libssp: the first
// brings an exception pool and a threading library that are never released, the second loads a cryptographic provider
// under the loader lock. Any other use of them, such as `new`, fails at link time.

#include <windows.h>

#include <ntsecapi.h>

#include <cstdint>
#include <exception>

#include "tool/base/assertion.h"

namespace {

constexpr char kModule[] = "Runtime";

// The guard of a function's static variable. Compiled code tests the low byte itself.
constexpr int64_t kGuardIdle = 0;
constexpr int64_t kGuardDone = 1;
constexpr int64_t kGuardBusy = 0x100;

}  // namespace

extern "C" {

// Returns 1 to the one thread that is to initialise the variable. The others wait until it has.
int __cxa_guard_acquire(int64_t* guard) {
  for (;;) {
    const int64_t state = InterlockedCompareExchange64(guard, kGuardBusy, kGuardIdle);
    if (state != kGuardBusy) return state == kGuardIdle;
    Sleep(1);
  }
}

void __cxa_guard_release(int64_t* guard) { InterlockedExchange64(guard, kGuardDone); }

[[noreturn]] void __cxa_pure_virtual() { vornik::coreAssertFailed(kModule, __LINE__, "pure virtual call"); }

uintptr_t __stack_chk_guard = 0;

// With the stack overwritten nothing can be trusted to write a report, so Windows ends the process at once.
[[noreturn]] void __stack_chk_fail() {
  asm volatile("int $0x29" : : "c"(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE));  // __fastfail, which this compiler lacks
  __builtin_trap();
}

}  // extern "C"

namespace {

// Runs before DllMain and every other initialiser, while no protected function is active.
[[gnu::constructor(101), gnu::no_stack_protector]] void chooseStackGuard() {
  if (!RtlGenRandom(&__stack_chk_guard, sizeof __stack_chk_guard)) __stack_chk_guard = __builtin_ia32_rdtsc();
}

}  // namespace

// A virtual destructor refers to this. Since nothing comes from `new`, nothing may call it.
void operator delete(void* /*block*/) noexcept { vornik::coreAssertFailed(kModule, __LINE__, "operator delete"); }
void operator delete(void* block, size_t /*size*/) noexcept { operator delete(block); }

// A broken precondition of the standard library is a mistake of ours like any other.
namespace std {

void __glibcxx_assert_fail(const char* file, int line, const char* /*function*/, const char* condition) noexcept {
  vornik::coreAssertFailed(file, line, condition);
}

void __throw_out_of_range_fmt(const char* format, ...) { vornik::coreAssertFailed(kModule, __LINE__, format); }

void __throw_out_of_range(const char* what) { vornik::coreAssertFailed(kModule, __LINE__, what); }

void terminate() noexcept { vornik::coreAssertFailed(kModule, __LINE__, "std::terminate"); }

}  // namespace std
