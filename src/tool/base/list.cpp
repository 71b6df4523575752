#include "tool/base/list.h"

#include "tool/base/assertion.h"

namespace vornik {
namespace {

constexpr char kSource[] = "Tool";

void linkBetween(LIST_NODE& prev, LIST_NODE& node, LIST_NODE& next) {
  node.prev = &prev;
  node.next = &next;
  prev.next = next.prev = &node;
}

}  // namespace

void listInsertAfter(LIST_NODE& after, LIST_NODE& node) {
  coreAssert(after.prev != nullptr, kSource, "pAfter->prev");
  coreAssert(after.next != nullptr, kSource, "pAfter->next");
  linkBetween(after, node, *after.next);
}

void listInsertBefore(LIST_NODE& node, LIST_NODE& before) {
  coreAssert(before.prev != nullptr, kSource, "pBefore->prev");
  coreAssert(before.next != nullptr, kSource, "pBefore->next");
  linkBetween(*before.prev, node, before);
}

void listRemove(LIST_NODE& node) {
  coreAssert(node.prev != nullptr, kSource, "pNode->prev");
  coreAssert(node.next != nullptr, kSource, "pNode->next");
  node.prev->next = node.next;
  node.next->prev = node.prev;
}

LIST_NODE* listRemoveHead(LIST_NODE& list) {
  LIST_NODE* const head = list.next;
  if (head == &list) return nullptr;
  listRemove(*head);
  return head;
}

size_t listCount(const LIST_NODE& list) {
  size_t count = 0;
  for (const LIST_NODE* node = list.next; node != &list; node = node->next) ++count;
  return count;
}

Status listPushValue(ValueList& list, uint32_t value) { return listInsertValueBefore(value, *list.sentinel().next); }

Status listInsertValueBefore(uint32_t value, LIST_NODE& before) {
  auto node = makeOwned<LIST_VALUE_NODE>();
  if (!node) return kErrNoMemory;
  node->value = value;
  listInsertBefore(*node.release(), before);
  return kOk;
}

}  // namespace vornik
