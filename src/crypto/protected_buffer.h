// Memory for PINs, keys and the private cache: locked against paging where possible, and enciphered between uses.
#pragma once

#include <utility>

#include "tool/base/buffer.h"
#include "tool/base/bytes.h"

namespace vornik {

// The header of a block whose data area follows it. Code outside this file holds one through ProtectedBuffer.
struct PROTECTED_BUFFER {
  uint32_t magic;
  uint32_t plainSize;
  uint32_t storedSize;  // the enciphered bytes, padding included; 0 before the first close
  uint32_t capacity;
  uint32_t flags;
};

// A closed buffer of `size` bytes. kErrInvalidArgument for a size of 0, kErrNoMemory.
Status protBufCreate(size_t size, PROTECTED_BUFFER*& buffer);
Status protBufCreateFromData(ByteView data, PROTECTED_BUFFER*& buffer);
// Deciphers in place. kErrWrongState when it is open already, kErrInvalidData when it cannot be deciphered.
Status protBufOpen(PROTECTED_BUFFER* buffer, MutableBytes& data);
// Enciphers in place. kErrWrongState when it is not open; kErrInvalidData, and it stays open, when Windows refuses.
Status protBufClose(PROTECTED_BUFFER* buffer);
// Copies the plain bytes to the start of `out`. `length` is their count, also with kErrBufferTooSmall.
Status protBufGetData(PROTECTED_BUFFER* buffer, MutableBytes out, size_t& length);
// Wipes and frees. Null is ignored.
Status protBufDestroy(PROTECTED_BUFFER* buffer);
// kErrInvalidArgument for anything but a live buffer. The other operations begin with this.
Status protBufCheck(PROTECTED_BUFFER* buffer);

// Owns a PROTECTED_BUFFER, or nothing. One thread at a time may use it.
class ProtectedBuffer {
 public:
  constexpr ProtectedBuffer() = default;
  ProtectedBuffer(ProtectedBuffer&& other) noexcept : buffer_(std::exchange(other.buffer_, nullptr)) {}
  ProtectedBuffer& operator=(ProtectedBuffer&& other) noexcept;
  ~ProtectedBuffer() { reset(); }

  // No bytes leave it holding nothing. A failure leaves it as it was.
  Status assign(ByteView data);
  Status assign(const ProtectedBuffer& other);
  void reset();

  explicit operator bool() const { return buffer_ != nullptr; }
  size_t size() const { return buffer_ ? buffer_->plainSize : 0; }

  // Copy the size() plain bytes out. kErrInvalidArgument when nothing is held, kErrBufferTooSmall.
  Status copyTo(MutableBytes out) const;
  Status copyTo(Buffer& out) const;
  template <size_t N>
  Status copyTo(SecretBytes<N>& out) const {
    TRY(copyTo(out.storage()));
    return out.resize(size());
  }

 private:
  friend class ProtectedView;

  PROTECTED_BUFFER* buffer_ = nullptr;
};

// The plain bytes of a buffer, to read or to change, until the view is closed or leaves scope. The buffer must not be
// assigned or reset meanwhile.
//
//   ProtectedView pin;
//   TRY(pin.open(token.userPin));
//   TRY(verify(pin.bytes()));
class ProtectedView {
 public:
  constexpr ProtectedView() = default;
  ProtectedView(const ProtectedView&) = delete;
  ProtectedView& operator=(const ProtectedView&) = delete;
  ~ProtectedView() { ignoreStatus(close()); }

  // Fails as protBufOpen does; kErrInvalidArgument when the buffer holds nothing.
  Status open(const ProtectedBuffer& buffer);
  // Bytes that cannot be enciphered again are wiped, and the buffer refuses to open from then on.
  Status close();

  MutableBytes bytes() const { return bytes_; }

 private:
  PROTECTED_BUFFER* buffer_ = nullptr;
  MutableBytes bytes_;
};

}  // namespace vornik
