// The file under a trace. A write that fails is lost, and nobody is told.
#pragma once

#include <windows.h>

#include "tool/base/bytes.h"
#include "tool/base/unique_handle.h"

namespace vornik {

// It starts out mapped, which costs no system call per record, and then ends in zeros until it is closed.
class TraceOutput {
 public:
  TraceOutput() = default;
  TraceOutput(const TraceOutput&) = delete;
  TraceOutput& operator=(const TraceOutput&) = delete;
  ~TraceOutput() { stopMapping(); }

  // False when the file exists already or cannot be made. With `flush` it is never mapped.
  bool create(const char* path, bool flush);
  bool isOpen() const { return static_cast<bool>(file_); }

  void write(ByteView bytes);
  size_t size() const { return size_; }

  // Cuts the file to its size. Writes go straight to it from then on.
  void stopMapping();

  // For a file that is not mapped. Drops all before `keepFrom`, and lets `writeHead()` write something shorter there.
  template <class WriteHead>
  void replaceHead(size_t keepFrom, WriteHead writeHead) {
    const size_t end = size_;
    seek(0);
    writeHead();
    moveDown(keepFrom, end);
  }

 private:
  bool mapAtLeast(size_t size);
  void seek(size_t position);
  void moveDown(size_t from, size_t end);

  KernelHandle file_;
  UniqueHandle<void*, UnmapViewOfFile> view_;
  size_t viewSize_ = 0;
  size_t size_ = 0;
  bool mapped_ = false;
  bool flush_ = false;
};

}  // namespace vornik
