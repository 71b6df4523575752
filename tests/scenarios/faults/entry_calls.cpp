/*
 * Joins the four groups of calls into one list, in the order in which the loop names them.
 */
#include "tests/scenarios/faults/entry_calls.h"

namespace support {

std::vector<EntryCall> entryCalls() {
  std::vector<EntryCall> calls;
  for (const auto group : {contextAndFileCalls, pinCalls, keyCalls, propertyAndSessionKeyCalls}) {
    std::ranges::move(group(), std::back_inserter(calls));
  }
  return calls;
}

}  // namespace support
