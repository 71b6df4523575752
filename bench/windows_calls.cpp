#include "bench/windows_calls.h"

#include <cstdio>

#include "tests/support/windows_calls.h"

namespace bench {
namespace {

using support::CallKind;
using support::WindowsCalls;

// A warm operation looks at the cache file when its last look is older than 50 ms, as it is for every other paced
// signature. It is counted with that look.
constexpr DWORD kCacheAgeMs = 60;

// Runs `report` on the calls of each warm key operation.
template <class Report>
void forEachWarmOperation(sim::Reader& fullCard, Report report) {
  const Session session = bindAndLogIn(fullCard);
  for (const auto& [name, work] : keyOperations(*session)) {
    work();
    Sleep(kCacheAgeMs);
    WindowsCalls calls(sim::library());
    calls.keepLog(true);
    work();
    report(name, calls);
  }
}

}  // namespace

void countWindowsCalls(Table& table, sim::Reader& fullCard) {
  forEachWarmOperation(fullCard, [&](const std::string& name, const WindowsCalls& calls) {
    const support::WarmOperationLimits& limits = support::warmOperationLimits(name);
    for (size_t kind = 0; kind < WindowsCalls::kAllKinds.size(); ++kind) {
      const CallKind counted = WindowsCalls::kAllKinds[kind];
      table.addCount("Windows calls: warm " + name + ": " + WindowsCalls::nameOf(counted), calls.count(counted),
                     {.atMost = static_cast<double>(limits.atMost[kind])});
    }
  });
}

void listWindowsCalls(sim::Reader& fullCard) {
  forEachWarmOperation(fullCard, [](const std::string& name, const WindowsCalls& calls) {
    const std::vector<std::string> log = calls.log();
    std::printf("warm %s: %zu\n", name.c_str(), log.size());
    for (const std::string& call : log) std::printf("  %s\n", call.c_str());
  });
}

}  // namespace bench
