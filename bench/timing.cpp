/*
 * Times work with the performance counter and boils many pairs of times down to one typical pair.
 */
#include "bench/timing.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "bench/table.h"

namespace bench {
namespace {

double nowInMilliseconds() {
  LARGE_INTEGER count{};
  LARGE_INTEGER perSecond{};
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&perSecond);
  return 1000.0 * static_cast<double>(count.QuadPart) / static_cast<double>(perSecond.QuadPart);
}

}  // namespace

OnOneProcessor::OnOneProcessor() {
  DWORD_PTR present = 0;
  GetProcessAffinityMask(GetCurrentProcess(), &allowed_, &present);
  // Keeps only the lowest bit of the allowed mask: 1100 in binary becomes 0100. The full mask
  // stays in `allowed_` for the destructor.
  SetProcessAffinityMask(GetCurrentProcess(), DWORD_PTR{1} << std::countr_zero(allowed_));
}

OnOneProcessor::~OnOneProcessor() { SetProcessAffinityMask(GetCurrentProcess(), allowed_); }

double millisecondsOf(const Work& work) {
  const double start = nowInMilliseconds();
  work();
  return nowInMilliseconds() - start;
}

Work repeated(int times, Work work) {
  // Captures copies, so the result may outlive the arguments.
  return [=] {
    for (int count = 0; count < times; ++count) work();
  };
}

std::string Comparison::text() const { return decimal(subject, 2) + " ms / " + decimal(reference, 2) + " ms"; }

Comparison compare(int rounds, const Trial& subject, const Trial& reference) {
  subject();
  reference();
  std::vector<Comparison> pairs;
  for (int round = 0; round < rounds; ++round) pairs.push_back({subject(), reference()});
  std::ranges::sort(pairs, {}, &Comparison::ratio);
  // Of 21 sorted rounds this takes index 10, with ten on either side. There must be at least one
  // round.
  return pairs[pairs.size() / 2];
}

}  // namespace bench
