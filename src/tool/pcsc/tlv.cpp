#include "tool/pcsc/tlv.h"

#include "tool/base/assertion.h"

namespace vornik {
namespace {

constexpr uint8_t kShortEscape = 0xFF;
constexpr uint8_t kBerLongForm = 0x80;  // plus the number of length bytes
constexpr uint8_t kTagNumberMask = 0x1F;

}  // namespace

size_t apduLengthSize(LengthForm form, size_t length) {
  ByteWriter measure;
  apduEncodeLength(form, length, measure);
  return measure.size();
}

void apduEncodeLength(LengthForm form, size_t length, ByteWriter& out) {
  coreAssert(length <= kMaxTlvLength, kApduSource, "len <= 0x0FFFF");
  const bool ber = form == LengthForm::kBer;
  if (length < (ber ? kBerLongForm : kShortEscape)) {
    out.u8(static_cast<uint8_t>(length));
  } else if (ber && length <= UINT8_MAX) {
    out.u8(kBerLongForm + 1).u8(static_cast<uint8_t>(length));
  } else {
    out.u8(ber ? kBerLongForm + 2 : kShortEscape).u16be(static_cast<uint16_t>(length));
  }
}

size_t apduDecodeLength(LengthForm form, ByteReader& in) {
  const uint8_t first = in.u8();
  if (form == LengthForm::kShort) return first == kShortEscape ? in.u16be() : first;
  if (first < kBerLongForm) return first;

  const size_t count = first - kBerLongForm;
  in.require(count >= 1 && count <= sizeof(uint32_t));
  size_t length = 0;
  for (const uint8_t byte : in.bytes(count)) length = length << 8 | byte;
  return length;
}

Tlv apduReadTlv(ByteReader& in) {
  const uint16_t tag = (in.peek() & kTagNumberMask) == kTagNumberMask ? in.u16be() : in.u8();
  return {tag, in.bytes(apduDecodeLength(LengthForm::kBer, in))};
}

Status apduFindTag(ByteView bytes, TlvScope scope, uint16_t tag, ByteView& value) {
  if (scope == TlvScope::kInsideOuter) {
    ByteReader outer(bytes, kErrInvalidArgument);
    bytes = apduReadTlv(outer).value;
    TRY(outer.finish());
  }
  for (ByteReader in(bytes, kErrInvalidArgument); !in.empty();) {
    const Tlv object = apduReadTlv(in);
    TRY(in.status());
    if (object.tag == tag) {
      value = object.value;
      return kOk;
    }
  }
  return kErrNotFound;
}

Status apduGetTagValue(ByteView bytes, TlvScope scope, uint16_t tag, MutableBytes out, size_t& length) {
  ByteView value;
  TRY(apduFindTag(bytes, scope, tag, value));
  length = value.size();
  return copyBytes(value, out) == kOk ? kOk : CKR_BUFFER_TOO_SMALL;
}

}  // namespace vornik
