// The waits for what another process can keep from us: a cache file's lock, and the client service's turn, pipe and
// answers. One entry call spends at most kCallWaitMs waiting on all of them together, and what kept it waiting in vain
// counts as absent for a while after, so that a logon, which makes many calls, slows by seconds and not by minutes.
#pragma once

#include <atomic>
#include <cstdint>

namespace vornik {

inline constexpr int64_t kCallWaitMs = 1'000;
inline constexpr int64_t kAbsenceMs = 15'000;

// Gives the calling thread a budget of kCallWaitMs, unless it has one: a call that re-enters the bracket spends the
// budget of the call around it. The outermost one takes it away again.
class CallWaitBudget {
 public:
  CallWaitBudget();
  ~CallWaitBudget();
  CallWaitBudget(const CallWaitBudget&) = delete;
  CallWaitBudget& operator=(const CallWaitBudget&) = delete;

 private:
  bool opened_ = false;
};

// One wait, or a few in a row, that may last what is left of the thread's budget; when it ends, the time it took is
// taken from the budget. Outside a call, or without a thread record, it may last kCallWaitMs.
class BudgetedWait {
 public:
  BudgetedWait();
  ~BudgetedWait();
  BudgetedWait(const BudgetedWait&) = delete;
  BudgetedWait& operator=(const BudgetedWait&) = delete;

  // The tick by which it must end.
  int64_t deadline() const { return deadline_; }

 private:
  int64_t start_;
  int64_t deadline_;
};

// Milliseconds from now until `deadline`; 0 once it has passed.
uint32_t msUntil(int64_t deadline);

// Something that another process can hold. Declare it `constinit`.
class Contested {
 public:
  // Whether a wait for it ran out of time less than kAbsenceMs ago.
  bool isAbsent() const;
  // After a wait for it ran out of time.
  void markAbsent();

 private:
  std::atomic<int64_t> absentUntil_ = 0;
};

}  // namespace vornik
