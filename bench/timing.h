// Comparing two times.
#pragma once

#include <functional>
#include <string>

#include "bench/world.h"

namespace bench {

// Does one round, and gives the milliseconds of the part that counts.
using Trial = std::function<double()>;

// Keeps the process on its first processor, where scripts/bench has put Wine's server.
class OnOneProcessor {
 public:
  OnOneProcessor();
  ~OnOneProcessor();

 private:
  DWORD_PTR allowed_ = 0;
};

double millisecondsOf(const Work& work);
Work repeated(int times, Work work);

struct Comparison {
  double subject;
  double reference;

  double ratio() const { return subject / reference; }
  Comparison dividedBy(int count) const { return {subject / count, reference / count}; }
  std::string text() const;  // "31.20 ms / 30.05 ms"
};

// Runs the two in turn, so that both meet the same load, and gives the round with the median ratio. One round before
// them warms up. A round must be long enough to hold what the library does only now and then.
Comparison compare(int rounds, const Trial& subject, const Trial& reference);

}  // namespace bench
