#include "tool/trace/trace_output.h"

#include "tool/base/file.h"

namespace vornik {
namespace {

constexpr size_t kPageSize = 4096;
// Mapping anew is by far the dearest step of tracing, so the file grows by many pages at once.
constexpr size_t kGrowth = 16 * kPageSize;

}  // namespace

bool TraceOutput::create(const char* path, bool flush) {
  file_ = adoptFile(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  flush_ = flush;
  mapped_ = isOpen() && !flush;
  return isOpen();
}

void TraceOutput::write(ByteView bytes) {
  if (bytes.empty()) return;
  if (!mapped_) {
    size_ += fileWrite(file_, bytes).value_or(0);
    if (flush_) FlushFileBuffers(file_.get());
  } else if (mapAtLeast(size_ + bytes.size())) {
    const MutableBytes view(static_cast<uint8_t*>(view_.get()), viewSize_);
    std::ranges::copy(bytes, view.subspan(size_).begin());
    size_ += bytes.size();
  }
}

void TraceOutput::stopMapping() {
  if (!std::exchange(mapped_, false)) return;
  view_.reset();
  viewSize_ = 0;
  seek(size_);
  fileTruncate(file_);
}

bool TraceOutput::mapAtLeast(size_t size) {
  if (size <= viewSize_) return true;
  view_.reset();
  viewSize_ = 0;
  // A mapping that is larger than its file extends the file with zeros, and the view keeps the mapping alive.
  const auto grown = static_cast<DWORD>((size / kGrowth + 1) * kGrowth);
  const KernelHandle mapping(CreateFileMappingA(file_.get(), nullptr, PAGE_READWRITE, 0, grown, nullptr));
  if (mapping) view_.reset(MapViewOfFile(mapping.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
  if (view_) viewSize_ = grown;
  return size <= viewSize_;
}

void TraceOutput::seek(size_t position) {
  fileSeek(file_, static_cast<uint32_t>(position));
  size_ = position;
}

void TraceOutput::moveDown(size_t from, size_t end) {
  ByteArray<kPageSize> storage{};
  while (from < end) {
    const MutableBytes chunk = atMost(MutableBytes(storage), end - from);
    if (!fileSeek(file_, static_cast<uint32_t>(from)) || fileRead(file_, chunk) != chunk.size()) break;
    seek(size_);
    size_ += fileWrite(file_, chunk).value_or(0);
    from += chunk.size();
  }
  seek(size_);
  fileTruncate(file_);
  if (flush_) FlushFileBuffers(file_.get());
}

}  // namespace vornik
