/*
 * Parses and edits the run of records that makes up a cache image. cacheRecordAt reads one record,
 * whose end() is the offset of the next, so searching, checking and removing are walks from offset
 * 0. Insertion builds the image anew, while removal closes the gaps in place.
 */
#include "pkcs11/cache/cache_image.h"

#include "tool/base/text.h"

namespace vornik {
namespace {

template <class Matches>
std::optional<CACHE_RECORD> firstRecord(ByteView image, Matches matches) {
  auto record = cacheRecordAt(image, 0);
  while (record && !matches(*record)) record = cacheRecordAt(image, record->end());
  return record;
}

}  // namespace

std::optional<CACHE_RECORD> cacheRecordAt(ByteView image, size_t offset) {
  ByteReader in(image);
  in.skip(offset);
  const uint32_t nameLength = in.u32le();
  const uint32_t dataLength = in.u32le();
  const std::string_view name = asText(in.bytes(nameLength));
  const ByteView data = in.bytes(dataLength);
  // A name of length 0 fails here too, having no terminator, so the subtraction below cannot wrap.
  if (!in.ok() || !name.ends_with('\0')) return std::nullopt;
  // "fw" with 4 bytes of data takes 4 + 4 + 3 + 4 = 15.
  return CACHE_RECORD{name.substr(0, name.size() - 1), data, offset, image.size() - in.remaining() - offset};
}

bool cacheImageIsValid(ByteView image) {
  // The walk also stops at a malformed record, so only one that ends exactly with the image proves
  // the whole.
  return image.empty() || firstRecord(image, [&](const CACHE_RECORD& record) { return record.end() == image.size(); });
}

// The order is that of the writer's locale, so it cannot tell a reader where to stop.
std::optional<CACHE_RECORD> cacheImageFind(ByteView image, std::string_view name) {
  return firstRecord(image, [&](const CACHE_RECORD& record) { return equalIgnoringCase(record.name, name); });
}

Status cacheImageInsert(Buffer& image, const char* name, ByteView data, CacheNameOrder order) {
  // Between "sn" and "fw", "label" goes in front of "fw", the first name it exceeds. With no such
  // name it goes last.
  const auto next = firstRecord(image, [&](const CACHE_RECORD& record) { return order(name, record.name.data()) > 0; });
  const size_t offset = next ? next->offset : image.size();
  const ByteView nameBytes = asBytes(name);
  return image.build([&](ByteWriter& out) {
    out.bytes(image.view().first(offset));
    out.u32le(static_cast<uint32_t>(nameBytes.size() + 1)).u32le(static_cast<uint32_t>(data.size()));
    out.bytes(nameBytes).u8(0).bytes(data);
    out.bytes(image.view().subspan(offset));
  });
}

// In one pass, since a planted file may consist of nothing but that name.
bool cacheImageRemove(Buffer& image, std::string_view name) {
  // Never above the offset being read, so records still to come stay intact. Of 15, 20 and 10
  // bytes, dropping the second moves the third from 35 to 15 and leaves 25.
  size_t kept = 0;
  for (auto record = cacheRecordAt(image, 0); record; record = cacheRecordAt(image, record->end())) {
    if (equalIgnoringCase(record->name, name)) continue;
    ignoreStatus(copyBytes(image.view().subspan(record->offset, record->size), image.span().subspan(kept)));
    kept += record->size;
  }
  const bool removed = kept < image.size();
  image.truncate(kept);
  return removed;
}

}  // namespace vornik
