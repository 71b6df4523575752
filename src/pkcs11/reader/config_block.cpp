/*
 * Walks a configuration block entry by entry, either to find one value or to write the whole block
 * to the trace. Each entry is a tag byte, a length byte and that many bytes of value. A table
 * gives the name and the format of the known tags; the others are traced as raw bytes.
 */
#include "pkcs11/reader/config_block.h"

#include <utility>

#include "tool/base/byte_reader.h"
#include "tool/base/clock.h"
#include "tool/base/format.h"
#include "tool/base/table.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

enum class Shown { kBytes, kText, kByte, kWord, kHexWord, kHexLong, kVersion, kRelease, kDate, kLock, kCapabilities };

struct KnownTag {
  uint8_t tag;
  const char* name;
  Shown shown;
};

// Tag 21 has no name because traceCapabilities writes the name of each capability instead. A new
// tag needs only a row here, unless its format is new too.
constexpr KnownTag kKnownTags[] = {
    {1, "ID", Shown::kHexLong},
    {2, "ID_EX", Shown::kHexWord},
    {kCfgHwVersion, "HW_VERSION", Shown::kVersion},
    {4, "TIME_STAMP", Shown::kDate},
    {5, "COLOR", Shown::kByte},
    {6, "CASING", Shown::kBytes},
    {7, "PRODUCT_NAME", Shown::kText},
    {8, "LCD", Shown::kByte},
    {9, "FLASH", Shown::kByte},
    {10, "SIM", Shown::kByte},
    {11, "BATTERY", Shown::kByte},
    {12, "FW_ID", Shown::kByte},
    {13, "OS_RELEASE(MASK)", Shown::kRelease},
    {14, "STARTUP", Shown::kByte},
    {15, "SWITCH_MODE", Shown::kByte},
    {17, "HAS_IDSIGN", Shown::kByte},
    {19, "FIPS_CERTIFIED", Shown::kText},
    {20, "CC_CERTIFIED", Shown::kText},
    {21, nullptr, Shown::kCapabilities},
    {22, "CASING_EX", Shown::kByte},
    {26, "TIME_OUT(msec)", Shown::kWord},
    {27, "GRACE_PERIOD(msec)", Shown::kWord},
    {28, "CFG_LOCK", Shown::kLock},
    {48, "THRESHOLD", Shown::kWord},
};

// By bit number.
constexpr const char* kCapabilities[] = {
    "CAP_COMPOSITE",
    "CAP_FISON",
    "CAP_OTP",
    "CAP_CCID",
    "CAP_HID",
    "CAP_T1_VIA_HID",
    "CAP_T1_VIA_VSR",
    "CAP_CDROM",
    "CAP_CDROM_ON_SMARTCARD",
    "CAP_CDROM_BURN",
    "CAP_CDROM_UPDATE",
    "CAP_MASS_STORAGE",
    "CAP_MASS_STORAGE_SECURE",
    "CAP_HIDDEN_AREA",
    "CAP_VORNIK_DRIVE",
    "CAP_LEGACY_ANYWHERE",
};

using Text = FixedString<24>;

// This value is little-endian, unlike the other numbers in the block. The bytes 09 00 give 9, bits
// 0 and 3, so CAP_COMPOSITE and CAP_CCID are shown as set. The zeroed array stands in for bytes
// that a short value lacks.
void traceCapabilities(ByteView value) {
  ByteArray<2> padded{};
  copyPadded(value, padded);
  unsigned bits = ByteReader(padded).u16le();
  // The exchange hands out the bits before the shift, so the lowest one belongs to the current
  // name. The order of the names is therefore the order of the bits.
  for (const char* name : kCapabilities) kTrace.flag(name, std::exchange(bits, bits >> 1) & 1);
}

Text dateText(uint32_t seconds) {
  const auto date = toolTimeToFields(seconds);
  // A time that cannot be converted gives an empty text, and the entry is still traced.
  return date ? Text::format("%02d.%02d.%04d", date->day, date->month, date->year) : Text();
}

void traceEntry(const KnownTag& known, ByteView value) {
  const char* const name = known.name;
  ByteReader in(value);
  // For the dotted formats, which need separate bytes. The copy has a fixed size, so a short value
  // cannot be read past its end.
  ByteArray<4> parts{};
  copyPadded(value, parts);
  const auto [a, b, c, d] = parts;
  switch (known.shown) {
    case Shown::kBytes: kTrace.buf(name, value); break;
    case Shown::kText: kTrace.str(name, asText(value)); break;
    case Shown::kByte: kTrace.dec(name, in.u8()); break;
    case Shown::kWord: kTrace.dec(name, in.u16be()); break;
    case Shown::kHexWord: kTrace.hex(name, in.u16be()); break;
    case Shown::kHexLong: kTrace.hex(name, in.u32be()); break;
    case Shown::kVersion: kTrace.str(name, Text::format("%d.%d.%d.%d", a, b, c, d).c_str()); break;
    case Shown::kRelease: kTrace.str(name, Text::format("%02d.%02d", a, b).c_str()); break;
    case Shown::kDate: kTrace.str(name, dateText(in.u32be()).c_str()); break;
    // Set when the word is 0. The reader's state is tested after the read, so a value too short to
    // hold a word is not shown as set.
    case Shown::kLock: kTrace.flag(name, in.u16be() == 0 && in.ok()); break;
    case Shown::kCapabilities: traceCapabilities(value); break;
  }
}

}  // namespace

ByteView cfgBlockFind(ByteView block, uint8_t tag) {
  for (ByteReader in(block); !in.empty();) {
    const uint8_t entryTag = in.u8();
    // The inner read takes the length byte, the outer one the value. For 03 04 01 02 00 00 the tag
    // is 3 and the value 01 02 00 00, traced as version 1.2.0.0.
    const ByteView value = in.bytes(in.u8());
    // An entry of length 0 also gives an empty view, so callers cannot tell it from a missing one.
    if (entryTag == tag) return value;
  }
  return {};
}

void cfgBlockTracePrinter(ByteView block) {
  for (ByteReader in(block); !in.empty();) {
    const uint8_t tag = in.u8();
    const ByteView value = in.bytes(in.u8());
    // Once a length runs past the end, the position of further entries is unknown. The entries
    // before it have already been traced.
    if (!in.ok()) break;
    if (const auto* known = findRow(kKnownTags, tag, &KnownTag::tag)) {
      traceEntry(*known, value);
    } else {
      kTrace.buf(Text::format("TAG-0x%02x", tag).c_str(), value);
    }
  }
}

}  // namespace vornik
