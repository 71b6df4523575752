// The exception filter around the library's entries.
#pragma once

#include <type_traits>

namespace vornik {

// Calls `function(argument)`. Use runGuarded.
extern "C" void vornikGuardedCall(void (*function)(void*), void* argument, const char* entryName);

// Gives the result of `body()`. An exception that nothing inside it handles is reported under `entryName` and ends
// the process (coreUnexpectedException).
template <class Body>
auto runGuarded(const char* entryName, Body body) {
  using Result = decltype(body());
  if constexpr (std::is_void_v<Result>) {
    vornikGuardedCall([](void* callable) { (*static_cast<Body*>(callable))(); }, &body, entryName);
  } else {
    Result result{};
    runGuarded(entryName, [&] { result = body(); });
    return result;
  }
}

}  // namespace vornik
