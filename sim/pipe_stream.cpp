#include "sim/pipe_stream.h"

#include "sim/common/bytes.h"

namespace sim {
namespace {

constexpr size_t kMaxBlob = 1 << 20;

}  // namespace

void PipeStream::accept() {
  // A client that came, or came and went, before this call makes it fail. What it wrote can still be read.
  ConnectNamedPipe(pipe_, nullptr);
}

Bytes PipeStream::read(size_t size) {
  Bytes bytes(size);
  for (size_t done = 0; done < size;) {
    DWORD received = 0;
    if (!ReadFile(pipe_, &bytes[done], static_cast<DWORD>(size - done), &received, nullptr)) {
      throw BrokenStream("the pipe was closed");
    }
    done += received;
  }
  return bytes;
}

uint32_t PipeStream::readNumber() { return static_cast<uint32_t>(fromLittleEndian(read(sizeof(uint32_t)))); }

Bytes PipeStream::readBlob() {
  const size_t size = readNumber();
  if (size > kMaxBlob) throw BrokenStream("a blob is too long");
  return read(size);
}

std::string PipeStream::readText() {
  const Bytes blob = readBlob();
  if (blob.empty() || blob.back() != 0) throw BrokenStream("a text has no terminator");
  return {blob.begin(), blob.end() - 1};
}

void PipeStream::write(ByteView bytes) {
  DWORD written = 0;
  if (!WriteFile(pipe_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
    throw BrokenStream("the pipe was closed");
  }
}

Bytes encodeNumber(uint32_t number) { return littleEndian(number, sizeof number); }

Bytes encodeBlob(ByteView blob) { return join({encodeNumber(static_cast<uint32_t>(blob.size())), blob}); }

Bytes encodeText(const std::string& text) { return encodeBlob(Bytes(text.c_str(), text.c_str() + text.size() + 1)); }

void knock(const std::string& pipeName) {
  HANDLE pipe = CreateFileA(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
}

}  // namespace sim
