/*
 * Finds the format of an attribute type, and fills nodes with values in that format. attAllocValue
 * and attSetULong discard what a node held and point its buffer at `small` or `owned`. The
 * attReturn functions instead leave the buffer alone and pass their bytes to attCopyOut, which
 * sets the length and reports a bad fit through attSetStatus. Readers of a node go through
 * value(), which hides the bytes once the status is a failure.
 */
#include "pkcs11/object/attribute.h"

#include "tool/base/assertion.h"
#include "tool/base/big_endian.h"
#include "tool/base/byte_reader.h"
#include "tool/base/clock.h"
#include "tool/base/format.h"
#include "tool/der/der_reader.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

#define VORNIK_ATTRIBUTE_ROW(name, value, format) {name, ATT_FORMAT_##format, #name},
constexpr ATT_TYPE_INFO attTypeTable[] = {VORNIK_ATTRIBUTE_TYPES(VORNIK_ATTRIBUTE_ROW)};
#undef VORNIK_ATTRIBUTE_ROW
// attTypeInfo searches by halving and would miss a row that is out of order, so a misplaced entry
// stops the build.
static_assert(std::ranges::is_sorted(attTypeTable, {}, &ATT_TYPE_INFO::type));

constexpr uint32_t kUnnamedBoolType = 0x8000000B;

// Strongest first. attSetStatus compares positions in this list, so its order is the rule.
constexpr Status kStatusByStrength[] = {CKR_ATTRIBUTE_SENSITIVE, CKR_ATTRIBUTE_TYPE_INVALID, CKR_BUFFER_TOO_SMALL, kOk};

// The bytes of an integer in the type's format; none for a type that is no integer.
InlineBytes<sizeof(uint32_t)> encodeULong(uint32_t type, uint32_t value) {
  InlineBytes<sizeof(uint32_t)> encoded;
  const ATT_FORMAT format = attGetFormat(type);
  // Any nonzero value becomes 1. Cutting 256 to its low byte would have made it 0.
  if (format == ATT_FORMAT_BOOL) ignoreStatus(encoded.assign(bytesOf(uint8_t{value != 0})));
  if (format == ATT_FORMAT_LONG) ignoreStatus(encoded.assign(bytesOf(value)));
  return encoded;
}

void setSmall(ATT_NODE& node, ByteView bytes) {
  copyPadded(bytes, node.small);
  // Only as long as the value, so a BOOL offers one byte although `small` has four.
  node.buffer = MutableBytes(node.small).first(bytes.size());
  node.length = bytes.size();
}

// Header bytes are read in order: 02 03 01 02 03 matches the serial 01 02 03, since the tag fits,
// the length byte equals 3 and the rest is the same.
bool isDerIntegerOf(ByteView encoded, ByteView serial) {
  ByteReader in(encoded);
  return !serial.empty() && in.u8() == kDerInteger && in.u8() == serial.size() && equalBytes(in.rest(), serial);
}

}  // namespace

const ATT_TYPE_INFO* attTypeInfo(uint32_t type) {
  const auto* row = std::ranges::lower_bound(attTypeTable, type, {}, &ATT_TYPE_INFO::type);
  // For an unknown type the search stops at the next higher row or at the end, so both are ruled
  // out.
  return row != std::end(attTypeTable) && row->type == type ? row : nullptr;
}

ATT_FORMAT attGetFormat(uint32_t type) {
  // Decided before the table is asked, so the format of this type does not depend on a row.
  if (type == kUnnamedBoolType) return ATT_FORMAT_BOOL;
  const ATT_TYPE_INFO* const info = attTypeInfo(type);
  return info ? info->format : ATT_FORMAT_NONE;
}

ATT_NODE::ATT_NODE(uint32_t attributeType) : type(attributeType) {
  if (const auto zero = encodeULong(type, 0); !zero.empty()) setSmall(*this, zero);
}

ATT_NODE::ATT_NODE(uint32_t attributeType, MutableBytes room)
    : type(attributeType), buffer(room), length(room.size()) {}

ATT_NODE::~ATT_NODE() { memSecureZero(small.data(), small.size()); }

void attFreeValue(ATT_NODE& node) {
  node.owned.clear();
  node.small = {};
  node.buffer = {};
  node.length = 0;
  node.status = kOk;
  node.answered = false;
}

Status attAllocValue(ATT_NODE& node, size_t size) {
  attFreeValue(node);
  // Up to four bytes stay in `small`, which attFreeValue has just zeroed; a fifth moves the value
  // to `owned`.
  if (size <= node.small.size()) {
    node.buffer = MutableBytes(node.small).first(size);
  } else {
    if (node.owned.allocate(size) != kOk) return CKR_HOST_MEMORY;
    node.buffer = node.owned.span();
  }
  node.length = size;
  return kOk;
}

void attSetULong(ATT_NODE& node, uint32_t value) {
  const auto encoded = encodeULong(node.type, value);
  coreAssert(!encoded.empty(), kTemplateSource, "format==ATT_FORMAT_BOOL || format==ATT_FORMAT_LONG");
  attFreeValue(node);
  setSmall(node, encoded);
}

// The size of the value decides, not the type: a single byte 05 gives 1, and four bytes are read
// as little-endian. A node with a failure status has an empty value and gives 0.
uint32_t attGetULong(const ATT_NODE& node) {
  ByteReader in(node.value());
  if (in.remaining() == sizeof(uint8_t)) return in.u8() != 0;
  return in.remaining() == sizeof(uint32_t) ? in.u32le() : 0;
}

bool attCompare(const ATT_NODE& a, const ATT_NODE& b) {
  const ATT_FORMAT format = attGetFormat(a.type);
  if (a.type != b.type || format == ATT_FORMAT_ARRAY) return false;
  // kAttUnavailable is a mark and no size, so two unavailable values are equal and one alone
  // equals nothing.
  if (a.length == kAttUnavailable || b.length == kAttUnavailable) return a.length == b.length;

  if (format == ATT_FORMAT_BIGINT || format == ATT_FORMAT_SECRET_BIGINT) {
    // 00 01 00 01 and 01 00 01 are the same number.
    return equalBytes(toolSkipLeadingZeros(a.value()), toolSkipLeadingZeros(b.value()));
  }
  if (equalBytes(a.value(), b.value())) return true;
  return a.type == CKA_SERIAL_NUMBER && (isDerIntegerOf(a.value(), b.value()) || isDerIntegerOf(b.value(), a.value()));
}

void attSetStatus(ATT_NODE& node, Status status) {
  // A status replaces only one that stands behind it: CKR_BUFFER_TOO_SMALL at position 2 displaces
  // kOk at 3, but not CKR_ATTRIBUTE_SENSITIVE at 0. A status outside the list is found at the end,
  // and so displaces nothing.
  const auto* current = std::ranges::find(kStatusByStrength, node.status);
  if (current != std::end(kStatusByStrength) && std::ranges::find(kStatusByStrength, status) < current) {
    node.status = status;
  }
  // CKR_BUFFER_TOO_SMALL is left out, because the length that attCopyOut has set tells the caller
  // how much room to bring.
  if (status == CKR_ATTRIBUTE_SENSITIVE || status == CKR_ATTRIBUTE_TYPE_INVALID) node.length = kAttUnavailable;
  node.answered = true;
}

void attCopyOut(ATT_NODE& node, ByteView bytes) {
  node.answered = true;
  node.length = bytes.size();
  if (!node.hasBuffer()) {
    node.status = kOk;
  } else if (copyBytes(bytes, node.buffer) != kOk) {
    kTrace.hex("a->type", node.type).message("Attribute buffer is small");
    attSetStatus(node, CKR_BUFFER_TOO_SMALL);
  }
}

void attReturnULong(ATT_NODE& node, uint32_t value) { attCopyOut(node, encodeULong(node.type, value)); }

void attReturnBigEndian(ATT_NODE& node, uint32_t value) {
  ByteArray<sizeof value> bytes{};
  // 65537 is written as 00 01 00 01 and answered as 01 00 01.
  attCopyOut(node, toolSkipLeadingZeros(ByteWriter(bytes).u32be(value).written()));
}

void attReturnU16(ATT_NODE& node, uint16_t value) { attCopyOut(node, bytesOf(value)); }
void attReturnU64(ATT_NODE& node, uint64_t value) { attCopyOut(node, bytesOf(value)); }

std::optional<CK_DATE> timeToCkDate(int64_t seconds) {
  const auto fields = toolTimeToFields(seconds);
  if (!fields) return std::nullopt;
  // 7 June 2024 gives 20240607. A year of five digits makes nine characters, which do not fit into
  // a CK_DATE, so the copy fails and nothing is returned.
  const auto text = FixedString<16>::format("%04d%02d%02d", fields->year, fields->month, fields->day);
  CK_DATE date{};
  if (copyBytes(asBytes(text.view()), date) != kOk) return std::nullopt;
  return date;
}

}  // namespace vornik
