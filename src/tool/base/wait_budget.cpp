#include "tool/base/wait_budget.h"

#include <algorithm>

#include "tool/base/clock.h"
#include "tool/base/thread_data.h"

namespace vornik {
namespace {

constexpr int64_t kOutsideCall = -1;

}  // namespace

CallWaitBudget::CallWaitBudget() {
  THREAD_DATA* const thread = getThreadData();
  if (!thread || thread->waitLeftMs != kOutsideCall) return;
  thread->waitLeftMs = kCallWaitMs;
  opened_ = true;
}

CallWaitBudget::~CallWaitBudget() {
  if (!opened_) return;
  if (THREAD_DATA* const thread = findThreadData()) thread->waitLeftMs = kOutsideCall;
}

BudgetedWait::BudgetedWait() : start_(toolTickMs()) {
  const THREAD_DATA* const thread = findThreadData();
  deadline_ = start_ + (thread && thread->waitLeftMs != kOutsideCall ? thread->waitLeftMs : kCallWaitMs);
}

BudgetedWait::~BudgetedWait() {
  THREAD_DATA* const thread = findThreadData();
  if (!thread || thread->waitLeftMs == kOutsideCall) return;
  thread->waitLeftMs = std::max<int64_t>(0, thread->waitLeftMs - (toolTickMs() - start_));
}

uint32_t msUntil(int64_t deadline) {
  return static_cast<uint32_t>(std::clamp<int64_t>(deadline - toolTickMs(), 0, kCallWaitMs));
}

bool Contested::isAbsent() const { return toolTickMs() < absentUntil_.load(); }

void Contested::markAbsent() { absentUntil_ = toolTickMs() + kAbsenceMs; }

}  // namespace vornik
