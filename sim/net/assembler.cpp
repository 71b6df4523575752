#include "sim/net/assembler.h"

#include <array>
#include <utility>

#include "sim/common/bytes.h"
#include "sim/common/status.h"
#include "sim/net/remoting.h"

namespace sim::net {
namespace {

constexpr std::array<uint8_t, 3> kChunkMark = {kRequestTag, 0xFF, 0xFF};
constexpr size_t kMaxCommandData = 216;

bool isChunk(ByteView data) {
  return data.size() >= kChunkMark.size() && equal(data.first(kChunkMark.size()), kChunkMark);
}

}  // namespace

std::optional<Bytes> Assembler::add(ByteView data) {
  Partial partial = std::exchange(partial_, {});
  require(data.size() <= kMaxCommandData, sw::kWrongLength);
  if (!isChunk(data)) return bytesOf(data);

  partial = withChunk(std::move(partial), data.subspan(kChunkMark.size()));
  if (partial.received.size() == partial.size) return std::move(partial.received);
  partial_ = std::move(partial);
  return std::nullopt;
}

// Both numbers of a chunk count argument bytes only. The first chunk holds the request's header too, and gives the size
// of the arguments where the others give their offset.
Assembler::Partial Assembler::withChunk(Partial partial, ByteView chunk) {
  Cursor in(chunk);
  const size_t position = kRequestHeaderSize + fromBigEndian(in.take(4));
  const size_t count = fromBigEndian(in.take(4));
  const ByteView bytes = in.rest();
  if (bytes.size() == kRequestHeaderSize + count) {
    partial = {.received = {}, .size = position};
  } else {
    require(bytes.size() == count, sw::kWrongLength);
    require(position == partial.received.size(), sw::kWrongData);
  }
  append(partial.received, bytes);
  require(partial.received.size() <= partial.size, sw::kWrongLength);
  return partial;
}

}  // namespace sim::net
