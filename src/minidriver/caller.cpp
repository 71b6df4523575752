#include "minidriver/caller.h"

#include "tool/base/assertion.h"
#include "tool/base/format.h"

namespace vornik {
namespace {

constexpr char kSource[] = "MINIDRIVER\\cmMain";

template <class Char>
Status terminatedText(const Char* memory, std::basic_string_view<Char>& text) {
  for (size_t length = 0; length < kMaxPath && isReadable(memory, (length + 1) * sizeof(Char)); ++length) {
    if (memory[length] == Char{}) {
      text = {memory, length};
      return kOk;
    }
  }
  return kScardInvalidParameter;
}

}  // namespace

bool isReadable(const void* memory, size_t size) { return size == 0 || (memory && !IsBadReadPtr(memory, size)); }

bool isWritable(void* memory, size_t size) { return size == 0 || (memory && !IsBadWritePtr(memory, size)); }

Status callerBytes(const void* memory, size_t size, ByteView& bytes) {
  TRY(requireParameter(isReadable(memory, size)));
  bytes = {static_cast<const uint8_t*>(memory), size};
  return kOk;
}

Status callerBuffer(void* memory, size_t size, MutableBytes& bytes) {
  TRY(requireParameter(isWritable(memory, size)));
  bytes = {static_cast<uint8_t*>(memory), size};
  return kOk;
}

Status callerText(const char* memory, std::string_view& text) { return terminatedText(memory, text); }

Status callerText(const wchar_t* memory, std::wstring_view& text) { return terminatedText(memory, text); }

// The bracket refuses a record without its callbacks, so these assertions are beyond the caller's reach.
void* cmCspAlloc(PCARD_DATA card, size_t size) {
  if (size == 0) return nullptr;
  coreAssert(card != nullptr, kSource, "card");
  coreAssert(card->pfnCspAlloc != nullptr, kSource, "card->pfnCspAlloc");
  return card->pfnCspAlloc(size);
}

void cmCspFree(PCARD_DATA card, void* block) {
  if (!card || !block) return;
  coreAssert(card->pfnCspFree != nullptr, kSource, "card->pfnCspFree");
  card->pfnCspFree(block);
}

Status CspBuffer::allocate(size_t size) {
  auto* const block = static_cast<uint8_t*>(cmCspAlloc(card_, size));
  if (!block && size != 0) return kErrNoMemory;
  reset();
  bytes_ = {block, size};
  std::ranges::fill(bytes_, uint8_t{0});
  return kOk;
}

Status CspBuffer::assign(ByteView bytes) {
  TRY(allocate(bytes.size()));
  return copyBytes(bytes, bytes_);
}

void CspBuffer::reset() {
  const MutableBytes block = std::exchange(bytes_, {});
  cmCspFree(card_, memSecureZero(block.data(), block.size()));
}

}  // namespace vornik
