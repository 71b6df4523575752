// A growing array whose growth can fail.
#pragma once

#include <algorithm>
#include <memory>
#include <utility>

#include "tool/base/memory.h"
#include "tool/base/status.h"

namespace vornik {

template <class T>
class Vector {
 public:
  constexpr Vector() = default;
  Vector(Vector&& other) noexcept { swap(other); }
  Vector& operator=(Vector&& other) noexcept {
    Vector(std::move(other)).swap(*this);
    return *this;
  }
  ~Vector() { clear(); }

  // Replaces the contents with `count` default elements. kErrNoMemory leaves them as they were, here and below.
  Status allocate(size_t count) {
    Vector fresh;
    TRY(fresh.reserve(count));
    std::uninitialized_value_construct_n(fresh.elements_, count);
    fresh.size_ = count;
    swap(fresh);
    return kOk;
  }

  Status pushBack(T element) {
    if (size_ == capacity_) TRY(reserve(std::max(kFirstCapacity, 2 * capacity_)));
    std::construct_at(end(), std::move(element));
    ++size_;
    return kOk;
  }

  // Keeps the order of the others.
  void erase(T* element) {
    std::destroy_at(std::move(element + 1, end(), element));
    --size_;
  }

  void clear() {
    std::destroy(begin(), end());
    memFree(std::exchange(elements_, nullptr));
    size_ = capacity_ = 0;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return elements_; }
  const T* data() const { return elements_; }
  T& operator[](size_t index) { return elements_[index]; }
  const T& operator[](size_t index) const { return elements_[index]; }
  T* begin() { return elements_; }
  T* end() { return elements_ + size_; }
  const T* begin() const { return elements_; }
  const T* end() const { return elements_ + size_; }

 private:
  static constexpr size_t kFirstCapacity = 4;

  void swap(Vector& other) {
    std::swap(elements_, other.elements_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  Status reserve(size_t capacity) {
    if (capacity <= capacity_) return kOk;
    Vector grown;
    grown.capacity_ = capacity;
    grown.elements_ = static_cast<T*>(memAlloc(grown.capacity_ * sizeof(T)));
    if (!grown.elements_) return kErrNoMemory;
    std::uninitialized_move(begin(), end(), grown.elements_);
    grown.size_ = size_;
    swap(grown);
    return kOk;
  }

  T* elements_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace vornik
