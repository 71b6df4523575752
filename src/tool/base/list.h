// A circular doubly linked list with a sentinel, for records whose address must stay put.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "tool/base/memory.h"
#include "tool/base/status.h"

namespace vornik {

// A record that lives in a list derives from this.
struct LIST_NODE {
  LIST_NODE* next = nullptr;
  LIST_NODE* prev = nullptr;
};

// The links alone. An unlinked neighbour is a fatal assertion.
constexpr void listInit(LIST_NODE& list) { list.next = list.prev = &list; }
void listInsertAfter(LIST_NODE& after, LIST_NODE& node);
void listInsertBefore(LIST_NODE& node, LIST_NODE& before);
void listRemove(LIST_NODE& node);
// Null when the list is empty.
LIST_NODE* listRemoveHead(LIST_NODE& list);
size_t listCount(const LIST_NODE& list);

// Unlinks and destroys every record of a list of T.
template <class T>
void listFreeAll(LIST_NODE& list) {
  while (LIST_NODE* const node = listRemoveHead(list)) MemDelete()(static_cast<T*>(node));
}

// A list that owns its records. They point at its sentinel, so it is neither copied nor moved.
template <class T>
class List {
  template <class Record>
  class Iterator {
   public:
    using value_type = std::remove_const_t<Record>;
    using difference_type = ptrdiff_t;

    Iterator() = default;
    explicit Iterator(const LIST_NODE* node) : node_(node) {}
    Record& operator*() const { return static_cast<Record&>(*const_cast<LIST_NODE*>(node_)); }
    Record* operator->() const { return &**this; }
    Iterator& operator++() { return *this = Iterator(node_->next); }
    Iterator& operator--() { return *this = Iterator(node_->prev); }
    Iterator operator++(int) { return std::exchange(*this, Iterator(node_->next)); }
    Iterator operator--(int) { return std::exchange(*this, Iterator(node_->prev)); }
    bool operator==(const Iterator&) const = default;

   private:
    const LIST_NODE* node_ = nullptr;
  };

 public:
  constexpr List() { listInit(sentinel_); }
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  ~List() { clear(); }

  T& pushFront(Owned<T> record) {
    listInsertAfter(sentinel_, *record);
    return *record.release();
  }
  T& pushBack(Owned<T> record) {
    listInsertBefore(*record, sentinel_);
    return *record.release();
  }

  // Hands the record back; dropping the result destroys it.
  Owned<T> remove(T& record) {
    listRemove(record);
    return Owned<T>(&record);
  }
  void clear() { listFreeAll<T>(sentinel_); }

  // The first record that `matches`, or null.
  template <class Matches>
  T* find(Matches matches) const {
    for (Iterator<T> it(sentinel_.next); it != Iterator<T>(&sentinel_); ++it) {
      if (matches(*it)) return &*it;
    }
    return nullptr;
  }

  bool empty() const { return sentinel_.next == &sentinel_; }
  size_t size() const { return listCount(sentinel_); }
  LIST_NODE& sentinel() { return sentinel_; }
  Iterator<T> begin() { return Iterator<T>(sentinel_.next); }
  Iterator<T> end() { return Iterator<T>(&sentinel_); }
  Iterator<const T> begin() const { return Iterator<const T>(sentinel_.next); }
  Iterator<const T> end() const { return Iterator<const T>(&sentinel_); }

 private:
  LIST_NODE sentinel_;
};

// A list of handles.
struct LIST_VALUE_NODE : LIST_NODE {
  uint32_t value = 0;
};
using ValueList = List<LIST_VALUE_NODE>;

// Both give kErrNoMemory, and leave the list as it was, without memory. Before the sentinel is the end of the list.
Status listPushValue(ValueList& list, uint32_t value);
Status listInsertValueBefore(uint32_t value, LIST_NODE& before);

}  // namespace vornik
