#include "tool/base/thread_data.h"

#include "tests/property/platform_layer.h"
#include "tests/support/module_heap.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

using support::PlatformLayer;

TEST(ThreadData, KeepsEachThreadsLastRawError) {
  const PlatformLayer platform;
  EXPECT_EQ(setLastSCardError(SCARD_W_REMOVED_CARD), kErrCardRemoved);
  EXPECT_EQ(setLastSCardError(0), kOk);
  threadDataSetInt(kThreadSlotCount, 1);
  PlatformLayer::onThread([] {
    EXPECT_EQ(threadDataGetLastError(), 0U);
    EXPECT_EQ(setLastWin32Error(static_cast<uint32_t>(E_ACCESSDENIED)), kErrAccessDenied);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(lastWin32Failure(), kErrUnexpected);
  });
  EXPECT_EQ(threadDataGetLastError(), 0x80100069U);
}

TEST(ThreadData, ThreadsThatEndLeaveNothingBehind) {
  const PlatformLayer platform([](const auto& sandbox) { sandbox.set("Log", "Enabled", 1); });
  const auto useEveryPart = [] {
    EXPECT_EQ(vkPropSetThreadInt(kPropSilent, 1), kOk);
    EXPECT_EQ(handleFind(kHandleTypePkcsThread, getPkcsThread()->threadId), getPkcsThread());
    EXPECT_NE(findThreadData()->traceFile, nullptr);
  };
  const support::ModuleHeap heap(support::thisProgram());
  const int handles = support::openHandleCount();
  for (int round = 0; round < 50; ++round) PlatformLayer::onThread(useEveryPart);

  // The workers of the last two threads wait for the next purge, with their keys in the registry's table.
  EXPECT_LE(heap.blocks(), 5);
  EXPECT_LE(support::settledHandleCount(handles + 2), handles + 2);
}

}  // namespace
}  // namespace vornik
