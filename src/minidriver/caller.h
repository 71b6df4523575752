// The caller's memory: checks of what it passes in, and blocks from its allocator for what it gets back.
#pragma once

#include <vornik/cardmod.h>

#include <string_view>
#include <utility>

#include "tool/base/bytes.h"

namespace vornik {

// No bytes are readable and writable anywhere, even at null.
bool isReadable(const void* memory, size_t size);
bool isWritable(void* memory, size_t size);

// Whether one of the caller's callbacks is there to be called.
template <class Function>
bool isCallable(Function* callback) {
  return isReadable(reinterpret_cast<const void*>(callback), 1);
}

// Every check below gives kScardInvalidParameter.
constexpr Status requireParameter(bool holds) { return holds ? kOk : kScardInvalidParameter; }

template <class... T>
Status requireWritable(T*... records) {
  return requireParameter((isWritable(records, sizeof(T)) && ...));
}

Status callerBytes(const void* memory, size_t size, ByteView& bytes);
Status callerBuffer(void* memory, size_t size, MutableBytes& bytes);
// A terminated text of fewer than 260 characters.
Status callerText(const char* memory, std::string_view& text);
Status callerText(const wchar_t* memory, std::wstring_view& text);

// Null for a size of 0.
void* cmCspAlloc(PCARD_DATA card, size_t size);
void cmCspFree(PCARD_DATA card, void* block);

// A block from the caller's allocator. Unless it is handed over, it is wiped and given back.
class CspBuffer {
 public:
  explicit CspBuffer(PCARD_DATA card) : card_(card) {}
  // Takes over a block that one of the caller's callbacks allocated.
  CspBuffer(PCARD_DATA card, MutableBytes block) : card_(card), bytes_(block) {}
  CspBuffer(const CspBuffer&) = delete;
  CspBuffer& operator=(const CspBuffer&) = delete;
  ~CspBuffer() { reset(); }

  // Both give kErrNoMemory. A size of 0 holds no block.
  Status allocate(size_t size);
  Status assign(ByteView bytes);

  MutableBytes bytes() const { return bytes_; }

  template <class Byte>
  void handOver(Byte*& data, DWORD& size) {
    size = static_cast<DWORD>(bytes_.size());
    data = reinterpret_cast<Byte*>(std::exchange(bytes_, {}).data());
  }

 private:
  void reset();

  PCARD_DATA card_;
  MutableBytes bytes_;
};

}  // namespace vornik
