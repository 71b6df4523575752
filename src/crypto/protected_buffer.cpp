#include "crypto/protected_buffer.h"

#include <windows.h>

#include "crypto/memory_protection.h"
#include "crypto/protected_pool.h"
#include "crypto/random.h"
#include "tool/base/memory.h"
#include "tool/base/scope_exit.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr uint32_t kMagic = 0x544F5150;  // "PQOT"
constexpr size_t kSpareSize = 256;       // behind the data, for its padding

constexpr uint32_t kFromPool = 1;
constexpr uint32_t kProtected = 2;
constexpr uint32_t kOpen = 4;

MutableBytes wholeBlock(PROTECTED_BUFFER& buffer) {
  return {reinterpret_cast<uint8_t*>(&buffer), sizeof buffer + buffer.capacity};
}

MutableBytes dataArea(PROTECTED_BUFFER& buffer) { return wholeBlock(buffer).subspan(sizeof buffer); }

Status decipher(PROTECTED_BUFFER& buffer) {
  const std::optional<size_t> size = WinProtectMemory_unprotect(dataArea(buffer).first(buffer.storedSize));
  if (!size) return kErrInvalidData;
  if (*size == buffer.plainSize) return kOk;
  kTrace.dec("decryptedSize", *size)
      .dec("pb->decryptedSize", buffer.plainSize)
      .message("Decrypted data length mismatch");
  return kErrInvalidData;
}

// A secret is lost rather than left in the clear. The buffer stays marked as open, so nobody reads the zeros.
Status closeOrWipe(PROTECTED_BUFFER& buffer) {
  const Status status = protBufClose(&buffer);
  if (status != kOk) cryptoWipe(dataArea(buffer));
  return status;
}

}  // namespace

Status protBufCheck(PROTECTED_BUFFER* buffer) {
  return buffer && !IsBadWritePtr(buffer, sizeof *buffer) && buffer->magic == kMagic ? kOk : kErrInvalidArgument;
}

Status protBufCreate(size_t size, PROTECTED_BUFFER*& buffer) {
  if (size == 0 || size > INT32_MAX) return kErrInvalidArgument;
  memProtectLoad();  // now, since the loader's lock must not be taken inside ours
  const size_t capacity = size + kSpareSize;
  const ProtMemGuard guard;
  void* const pooled = protMemPoolAlloc(sizeof(PROTECTED_BUFFER) + capacity);
  void* const block = pooled ? pooled : memAlloc(sizeof(PROTECTED_BUFFER) + capacity);
  if (!block) return kErrNoMemory;
  buffer = new (block) PROTECTED_BUFFER{.magic = kMagic,
                                        .plainSize = static_cast<uint32_t>(size),
                                        .storedSize = 0,
                                        .capacity = static_cast<uint32_t>(capacity),
                                        .flags = pooled ? kProtected | kFromPool : kProtected};
  return kOk;
}

Status protBufCreateFromData(ByteView data, PROTECTED_BUFFER*& buffer) {
  PROTECTED_BUFFER* created = nullptr;
  TRY(protBufCreate(data.size(), created));
  ScopeExit destroy([&] { ignoreStatus(protBufDestroy(created)); });
  MutableBytes plain;
  TRY(protBufOpen(created, plain));
  TRY(copyBytes(data, plain));
  TRY(protBufClose(created));
  destroy.dismiss();
  buffer = created;
  return kOk;
}

Status protBufOpen(PROTECTED_BUFFER* buffer, MutableBytes& data) {
  const ProtMemGuard guard;
  TRY(protBufCheck(buffer));
  if (buffer->flags & kOpen) return kErrWrongState;
  if ((buffer->flags & kProtected) && buffer->storedSize > 0) TRY(decipher(*buffer));
  buffer->flags |= kOpen;
  data = dataArea(*buffer).first(buffer->plainSize);
  return kOk;
}

Status protBufClose(PROTECTED_BUFFER* buffer) {
  const ProtMemGuard guard;
  TRY(protBufCheck(buffer));
  if (!(buffer->flags & kOpen)) return kErrWrongState;
  if (buffer->flags & kProtected) {
    const std::optional<size_t> stored = WinProtectMemory_protect(dataArea(*buffer), buffer->plainSize);
    if (!stored) return kErrInvalidData;
    buffer->storedSize = static_cast<uint32_t>(*stored);
  }
  buffer->flags &= ~kOpen;
  return kOk;
}

Status protBufGetData(PROTECTED_BUFFER* buffer, MutableBytes out, size_t& length) {
  const ProtMemGuard guard;
  TRY(protBufCheck(buffer));
  length = buffer->plainSize;
  if (out.size() < length) return kErrBufferTooSmall;
  MutableBytes plain;
  TRY(protBufOpen(buffer, plain));
  std::ranges::copy(plain, out.begin());
  const Status status = closeOrWipe(*buffer);
  if (status != kOk) cryptoWipe(out.first(length));
  return status;
}

Status protBufDestroy(PROTECTED_BUFFER* buffer) {
  if (!buffer) return kOk;
  const ProtMemGuard guard;
  TRY(protBufCheck(buffer));
  const bool pooled = (buffer->flags & kFromPool) != 0;
  cryptoWipe(wholeBlock(*buffer));
  if (pooled) {
    protMemPoolFree(buffer);
  } else {
    memFree(buffer);
  }
  return kOk;
}

ProtectedBuffer& ProtectedBuffer::operator=(ProtectedBuffer&& other) noexcept {
  ignoreStatus(protBufDestroy(std::exchange(buffer_, std::exchange(other.buffer_, nullptr))));
  return *this;
}

Status ProtectedBuffer::assign(ByteView data) {
  ProtectedBuffer created;
  if (!data.empty()) TRY(protBufCreateFromData(data, created.buffer_));
  *this = std::move(created);
  return kOk;
}

Status ProtectedBuffer::assign(const ProtectedBuffer& other) {
  ProtectedView source;
  if (other) TRY(source.open(other));
  ProtectedBuffer copy;
  TRY(copy.assign(source.bytes()));
  TRY(source.close());
  *this = std::move(copy);
  return kOk;
}

void ProtectedBuffer::reset() { ignoreStatus(protBufDestroy(std::exchange(buffer_, nullptr))); }

Status ProtectedBuffer::copyTo(MutableBytes out) const {
  size_t length = 0;
  return protBufGetData(buffer_, out, length);
}

Status ProtectedBuffer::copyTo(Buffer& out) const {
  Buffer copy;
  TRY(copy.allocate(size()));
  TRY(copyTo(copy.span()));
  out = std::move(copy);
  return kOk;
}

Status ProtectedView::open(const ProtectedBuffer& buffer) {
  if (buffer_) return kErrWrongState;
  TRY(protBufOpen(buffer.buffer_, bytes_));
  buffer_ = buffer.buffer_;
  return kOk;
}

Status ProtectedView::close() {
  bytes_ = {};
  return buffer_ ? closeOrWipe(*std::exchange(buffer_, nullptr)) : kOk;
}

}  // namespace vornik
