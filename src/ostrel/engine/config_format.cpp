/*
 * Translates between the stored bytes of a card's description files and their structs, and finds
 * single values in the configuration file. Numbers are big-endian and fields follow each other
 * without gaps, so a decoder and its encoder must keep the same sequence. The configuration file
 * is a version byte followed by entries of tag, length and value.
 */
#include "ostrel/engine/config_format.h"

#include "tool/base/big_endian.h"
#include "tool/base/byte_reader.h"
#include "tool/base/byte_writer.h"

namespace vornik {
namespace {

constexpr uint8_t kConfigFileVersion = 1;
constexpr uint8_t kLongLength = 0x80;  // plus the number of length bytes

// Braces evaluate their parts from left to right. The decoders rely on this, since each read moves
// the reader on.
KeySizeRange readRange(ByteReader& in) { return {in.u16be(), in.u16be(), in.u16be(), in.u16be()}; }

void writeRange(const KeySizeRange& range, ByteWriter& out) {
  out.u16be(range.minimum).u16be(range.preferred).u16be(range.maximum).u16be(range.increment);
}

// A first byte up to 0x7F is the length itself; a higher one tells how many length bytes follow.
// So 0x82 0x01 0x00 gives 256. Zeros in front do not count towards the limit of four bytes.
size_t readEntryLength(ByteReader& in) {
  const uint8_t first = in.u8();
  if (first < kLongLength) return first;
  const ByteView length = toolSkipLeadingZeros(in.bytes(first - kLongLength));
  in.require(length.size() <= sizeof(uint32_t));
  return beBytesToUint(length);
}

}  // namespace

CARD_PROPS decodeCardProps(const StoredCardProps& stored) {
  ByteReader in(stored);
  return {
      in.u32be(), in.u8(), in.u8(), readRange(in), readRange(in), in.u8(), in.array<sizeof(CARD_PROPS::trailing)>()};
}

StoredCardProps encodeCardProps(const CARD_PROPS& props) {
  StoredCardProps stored{};
  ByteWriter out(stored);
  out.u32be(props.freeSpace).u8(props.max_containers).u8(props.freeContainers);
  writeRange(props.rsa, out);
  writeRange(props.ec, out);
  out.u8(props.readOnly).bytes(props.trailing);
  return stored;
}

PROPERTY_FILE decodePropertyFile(const StoredPropertyFile& stored) {
  ByteReader in(stored);
  PROPERTY_FILE properties;
  for (PinPeriod& period : properties.periods) period = {in.u16be(), in.u32be()};
  properties.contactlessWithoutMa = in.u8();
  properties.warnPeriods = in.array<kMaxRoles>();
  properties.trailing = in.array<sizeof(properties.trailing)>();
  return properties;
}

StoredPropertyFile encodePropertyFile(const PROPERTY_FILE& properties) {
  StoredPropertyFile stored{};
  ByteWriter out(stored);
  for (const PinPeriod& period : properties.periods) out.u16be(period.days).u32be(period.start);
  out.u8(properties.contactlessWithoutMa).bytes(properties.warnPeriods).bytes(properties.trailing);
  return stored;
}

Status findConfigValue(ByteView file, uint32_t type, ByteView& value) {
  ByteReader in(file);
  if (in.u8() != kConfigFileVersion) return CKR_FUNCTION_FAILED;
  while (!in.empty()) {
    const uint32_t tag = in.u32be();
    const ByteView entry = in.bytes(readEntryLength(in));
    // A cut-off entry is not returned even if its tag fits. Of two entries with the same tag the
    // first counts. `value` points into `file`, which must outlive it.
    if (in.ok() && tag == type) {
      value = entry;
      return kOk;
    }
  }
  return kErrNotFound;
}

}  // namespace vornik
