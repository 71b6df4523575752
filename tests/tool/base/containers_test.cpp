#include <gmock/gmock.h>

#include <map>
#include <random>
#include <string>

#include "tests/support/module_heap.h"
#include "tool/base/buffer.h"
#include "tool/base/byte_reader.h"
#include "tool/base/hash_table.h"
#include "tool/base/list.h"

namespace vornik {
namespace {

using support::ModuleHeap;
using testing::ElementsAre;

TEST(Memory, BlocksAreAlignedAndImpossibleSizesRefused) {
  for (const size_t size : {1, 4, 17, 4096}) {
    void* const block = toolAlloc(size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0U);
    toolFree(block);
  }
  EXPECT_EQ(toolAlloc(0), nullptr);
  EXPECT_EQ(toolAlloc(static_cast<size_t>(-5)), nullptr);
}

TEST(Memory, ABlockIsZeroWhenItReachesTheHeap) {
  static ByteView watched;
  static int wiped;
  wiped = 0;
  const support::ImportReplacement heapFree(
      support::thisProgram(), "HeapFree", +[](HANDLE heap, DWORD flags, void* block) {
        wiped += allBytesAre(watched, 0);
        return support::realFunction<decltype(HeapFree)>("kernel32.dll", "HeapFree")(heap, flags, block);
      });
  for (const bool wipe : {false, true}) {
    auto* const block = static_cast<uint8_t*>(toolAlloc(33));
    std::fill_n(block, 33, 0xA5);
    watched = {block, 33};
    toolFreeEx(block, wipe);
  }
  EXPECT_EQ(wiped, 2);
}

TEST(Buffer, TakesItsOwnBytesAndSurvivesALackOfMemory) {
  const ModuleHeap heap(support::thisProgram());
  Buffer buffer;
  ASSERT_EQ(buffer.assign(asBytes("abc")), kOk);
  ASSERT_EQ(buffer.append(buffer), kOk);
  ASSERT_EQ(buffer.assign(buffer.view().subspan(1)), kOk);
  heap.failAt(1);
  EXPECT_EQ(buffer.resize(100), kErrNoMemory);
  EXPECT_EQ(asText(buffer), "bcabc");
  buffer.truncate(0);
  buffer.clear();
  EXPECT_EQ(heap.blocks(), 0);
}

TEST(ByteCursors, AnOverrunIsFinal) {
  ByteArray<3> storage{};
  ByteWriter out(storage);
  EXPECT_EQ(out.u16be(0x0102).u16le(0xFFFF).u8(3).status(), kErrBufferTooSmall);
  EXPECT_THAT(storage, ElementsAre(1, 2, 0));
  EXPECT_TRUE(out.reserve(SIZE_MAX).empty());
  EXPECT_FALSE(out.u8(0).ok());

  ByteReader in(storage);
  EXPECT_EQ(in.u16le(), 0x0201);
  EXPECT_EQ(in.finish(), kErrInvalidData);
  EXPECT_EQ(in.u32be(), 0U);
  EXPECT_TRUE(in.empty());
  EXPECT_EQ(in.status(), kErrInvalidData);
}

TEST(List, KeepsItsOrderAndFreesItsRecords) {
  const ModuleHeap heap(support::thisProgram());
  {
    ValueList list;
    ASSERT_EQ(listPushValue(list, 2), kOk);
    ASSERT_EQ(listPushValue(list, 1), kOk);
    ASSERT_EQ(listInsertValueBefore(3, list.sentinel()), kOk);
    heap.failAt(1);
    EXPECT_EQ(listPushValue(list, 4), kErrNoMemory);
    list.remove(*list.find([](const auto& node) { return node.value == 2; }));
    std::vector<uint32_t> values;
    for (const auto& node : list) values.push_back(node.value);
    EXPECT_THAT(values, ElementsAre(1, 3));
  }
  EXPECT_EQ(heap.blocks(), 0);
}

std::map<std::string, int> contentsOf(HASH_TABLE<int>& table) {
  std::map<std::string, int> contents;
  for (auto* item = htNext(table, nullptr); item; item = htNext(table, item)) {
    contents.emplace(asText(item->key), item->value);
  }
  return contents;
}

TEST(HashTable, GrowsAtThreeQuarters) {
  HASH_TABLE<int> table;
  EXPECT_EQ(htFind(table, "absent"), nullptr);
  for (int count = 1; count <= 40; ++count) {
    ASSERT_EQ(htInsert(table, std::to_string(count), count), kOk);
    EXPECT_EQ(table.items.size(), count < 40 ? 53U : 97U);
  }
}

// The keys are so alike that most of them collide.
TEST(HashTable, AgreesWithAMapThroughGrowthShrinkingAndFailures) {
  const ModuleHeap heap(support::thisProgram());
  HASH_TABLE<int> table;
  std::map<std::string, int> expected;
  std::mt19937 random(1);
  for (int step = 0; step < 40000; ++step) {
    const std::string key = std::to_string(random() % 600);
    const bool filling = step / 5000 % 2 == 0;
    heap.failAt(static_cast<int>(random() % 8));
    if (random() % 20 < (filling ? 16U : 1U)) {
      const Status status = htInsert(table, key, step);
      ASSERT_EQ(status, expected.contains(key) ? kErrAlreadyExists : heap.hasFailed() ? kErrNoMemory : kOk);
      if (status == kOk) expected[key] = step;
    } else {
      htDelete(table, key);
      expected.erase(key);
    }
    ASSERT_EQ(htFind(table, key) != nullptr, expected.contains(key));
    ASSERT_EQ(table.count, expected.size());
  }
  EXPECT_EQ(contentsOf(table), expected);
  EXPECT_LE(table.items.size(), 193U);
  htFree(table);
  EXPECT_EQ(heap.blocks(), 0);
}

}  // namespace
}  // namespace vornik
