#include "tool/pcsc/apdu.h"

#include "tool/base/assertion.h"
#include "tool/pcsc/tlv.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

using OpenTlv = std::optional<APDU::OpenTlv>;

LengthForm lengthForm(const APDU& apdu) { return apdu.flags & kApduBer ? LengthForm::kBer : LengthForm::kShort; }

// How much wider the length field of `tlv` gets when its value grows by `count` bytes.
size_t fieldGrowth(const APDU& apdu, const OpenTlv& tlv, size_t count) {
  if (!tlv) return 0;
  return apduLengthSize(lengthForm(apdu), tlv->length + count) - apduLengthSize(lengthForm(apdu), tlv->length);
}

// Writes the length that `tlv` will have, and moves its value out of the way of a wider field.
void growTlv(APDU& apdu, OpenTlv& tlv, size_t count) {
  if (!tlv) return;
  const size_t growth = fieldGrowth(apdu, tlv, count);
  const MutableBytes field = MutableBytes(apdu.buffer).subspan(tlv->lengthOffset);
  if (growth != 0) ignoreStatus(copyBytes(apdu.data().subspan(tlv->lengthOffset), field.subspan(growth)));
  apdu.dataLength += growth;
  tlv->length += count;
  ByteWriter out(field);
  apduEncodeLength(lengthForm(apdu), tlv->length, out);
}

void openTlv(APDU& apdu, OpenTlv& tlv, uint16_t tag, ByteView value) {
  tlv.reset();
  if (tag > UINT8_MAX) {
    coreAssert(apdu.flags & kApduBer, kApduSource, "tag < 0x0100");
    apduAddWord(apdu, tag);
  } else {
    apduAddByte(apdu, static_cast<uint8_t>(tag));
  }
  apduAddByte(apdu, 0);
  tlv = {apdu.dataLength - 1, 0};
  apduAddData(apdu, value);
}

}  // namespace

APDU apduInit(uint32_t flags, uint8_t cla, uint8_t ins, uint8_t p1, uint8_t p2, int le) {
  APDU apdu;
  apdu.flags = flags;
  apdu.cla = cla;
  apdu.ins = ins;
  apdu.p1 = p1;
  apdu.p2 = p2;
  apdu.le = le;
  return apdu;
}

MutableBytes apduAppend(APDU& apdu, size_t count) {
  count = std::min(count, kApduMaxData + 1);  // too much all the same, and the sums below stay small
  const size_t innerGrowth = fieldGrowth(apdu, apdu.innerTlv, count);
  const size_t outerGrowth = fieldGrowth(apdu, apdu.outerTlv, count + innerGrowth);
  if (apdu.dataLength + count + innerGrowth + outerGrowth > kApduMaxData) {
    apdu.dataLength = kApduMaxData + 1;
    return {};
  }

  growTlv(apdu, apdu.innerTlv, count);
  growTlv(apdu, apdu.outerTlv, count + innerGrowth);
  if (apdu.innerTlv) apdu.innerTlv->lengthOffset += outerGrowth;
  apdu.dataLength += count;
  return MutableBytes(apdu.buffer).first(apdu.dataLength).last(count);
}

void apduAddData(APDU& apdu, ByteView bytes) {
  if (lengthForm(apdu) == LengthForm::kShort && bytes.size() > UINT8_MAX) {
    kTrace.dec("length", bytes.size()).message("the added data length exceeds 0x00ff");
  }
  ByteWriter(apduAppend(apdu, bytes.size())).bytes(bytes);
}

void apduAddByte(APDU& apdu, uint8_t value) { ByteWriter(apduAppend(apdu, sizeof(value))).u8(value); }

void apduAddWord(APDU& apdu, uint16_t value) { ByteWriter(apduAppend(apdu, sizeof(value))).u16be(value); }

void apduAddFill(APDU& apdu, uint8_t value, size_t count) { std::ranges::fill(apduAppend(apdu, count), value); }

void apduAddTag(APDU& apdu, uint16_t tag, ByteView value) {
  apdu.innerTlv.reset();
  openTlv(apdu, apdu.outerTlv, tag, value);
}

void apduAddTagByte(APDU& apdu, uint16_t tag, uint8_t value) {
  apduAddTag(apdu, tag);
  apduAddByte(apdu, value);
}

void apduAddTagWord(APDU& apdu, uint16_t tag, uint16_t value) {
  apduAddTag(apdu, tag);
  apduAddWord(apdu, value);
}

void apduAddInnerTag(APDU& apdu, uint16_t tag, ByteView value) { openTlv(apdu, apdu.innerTlv, tag, value); }

void apduAddInnerTagByte(APDU& apdu, uint16_t tag, uint8_t value) {
  apduAddInnerTag(apdu, tag);
  apduAddByte(apdu, value);
}

void apduAddInnerTagWord(APDU& apdu, uint16_t tag, uint16_t value) {
  apduAddInnerTag(apdu, tag);
  apduAddWord(apdu, value);
}

Status apduSetAnswer(APDU& apdu, ByteView answer, uint16_t status) {
  TRY(copyBytes(answer, apdu.buffer));
  apdu.answerLength = answer.size();
  apdu.status = status;
  return kOk;
}

}  // namespace vornik
