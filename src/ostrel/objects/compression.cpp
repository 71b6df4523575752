#include "ostrel/objects/compression.h"

#define ZLIB_CONST
#include <zlib.h>

#include "tool/base/byte_reader.h"
#include "tool/base/memory.h"
#include "tool/base/scope_exit.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr ByteArray<2> kMarker = {0x01, 0x00};
constexpr size_t kHeaderSize = kMarker.size() + sizeof(uint16_t);

// zlib's one-call functions would take their memory from the C runtime, which does not wipe it.
z_stream streamBetween(ByteView in, MutableBytes out) {
  z_stream stream{};
  stream.next_in = in.data();
  stream.avail_in = static_cast<uInt>(in.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  stream.zalloc = [](void*, uInt count, uInt size) { return memAlloc(size_t{count} * size); };
  stream.zfree = [](void*, void* block) { memFree(block); };
  return stream;
}

// Both give zlib's result, which is Z_STREAM_END when all went into `out`.
int deflateInto(ByteView in, MutableBytes out, size_t& length) {
  z_stream stream = streamBetween(in, out);
  if (const int result = deflateInit(&stream, Z_DEFAULT_COMPRESSION); result != Z_OK) return result;
  const ScopeExit end([&] { deflateEnd(&stream); });
  const int result = deflate(&stream, Z_FINISH);
  length = stream.total_out;
  return result;
}

int inflateInto(ByteView in, MutableBytes out, size_t& length) {
  z_stream stream = streamBetween(in, out);
  if (const int result = inflateInit(&stream); result != Z_OK) return result;
  const ScopeExit end([&] { inflateEnd(&stream); });
  const int result = inflate(&stream, Z_FINISH);
  length = stream.total_out;
  return result;
}

}  // namespace

bool isCompressedObject(ByteView stored) { return startsWith(stored, kMarker); }

Status osr_compressData(ByteView plain, Buffer& stored) {
  if (plain.size() > UINT16_MAX) return stored.assign(plain);

  Buffer packed;
  TRY(packed.allocate(kHeaderSize + plain.size()));
  ByteWriter out(packed);
  out.bytes(kMarker).u16le(static_cast<uint16_t>(plain.size()));
  size_t length = 0;
  if (const int rv = deflateInto(plain, out.reserve(plain.size()), length); rv != Z_STREAM_END) {
    kTrace.hex("rv", rv).message("warning compress failed");
    return stored.assign(plain);
  }
  packed.truncate(kHeaderSize + length);
  stored = std::move(packed);
  return kOk;
}

Status osr_uncompressData(ByteView stored, Buffer& plain) {
  if (stored.size() < kHeaderSize) return CKR_ARGUMENTS_BAD;
  if (!isCompressedObject(stored)) return kErrInvalidData;

  ByteReader in(stored);
  in.skip(kMarker.size());
  Buffer unpacked;
  TRY(unpacked.allocate(in.u16le()));
  size_t length = 0;
  const int result = inflateInto(in.rest(), unpacked, length);
  if (result != Z_STREAM_END) return result == Z_MEM_ERROR ? kErrNoMemory : CKR_DEVICE_ERROR;
  unpacked.truncate(length);
  plain = std::move(unpacked);
  return kOk;
}

Status unpackObject(Buffer& object) { return isCompressedObject(object) ? osr_uncompressData(object, object) : kOk; }

}  // namespace vornik
