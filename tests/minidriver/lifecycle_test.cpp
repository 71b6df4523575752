#include "minidriver/lifecycle.h"

#include <gtest/gtest.h>

#include "property/property.h"
#include "tests/support/module_heap.h"
#include "tests/support/sandbox.h"
#include "tool/base/module.h"

namespace vornik {
namespace {

TEST(Lifecycle, AnAttachWithoutMemoryIsCompleteOrSaysSoAndLeaksNothing) {
  const support::Sandbox sandbox;
  const support::ModuleHeap heap(support::thisProgram());
  for (int n = 1; n == 1 || heap.hasFailed(); ++n) {
    heap.failAt(n);
    onProcessAttach(support::thisProgram());
    int32_t lastDefined = 0;
    const bool complete = vkPropGetInt(kPropForcePinUser, lastDefined) == kOk;
    EXPECT_EQ(moduleAttachStatus(), complete ? kOk : kErrNoMemory) << "allocation " << n;
    onProcessDetach(false);
    ASSERT_EQ(heap.blocks(), 0) << "allocation " << n;
  }
  EXPECT_EQ(moduleAttachStatus(), kOk);
}

}  // namespace
}  // namespace vornik
