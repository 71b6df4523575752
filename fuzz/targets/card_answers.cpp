// The answers of an MD card: TLV objects, file control data, PIN information and a deciphered block.
#include "crypto/rsa_padding.h"
#include "fuzz/support/target.h"
#include "ostrel/files/file_info.h"
#include "ostrel/roles/pin_info_data.h"
#include "tool/pcsc/tlv.h"

namespace vornik::fuzz {
namespace {

void readObjects(ByteView answer) {
  // Ends only when the reader is empty, so apduReadTlv must use up bytes or empty the reader even
  // on malformed input.
  for (ByteReader in(answer); !in.empty();) expectWithin(apduReadTlv(in).value, answer);
  for (const TlvScope scope : {TlvScope::kTopLevel, TlvScope::kInsideOuter}) {
    // Deliberately small: a longer value in the answer has to be refused or cut, never written
    // past eight bytes.
    ByteArray<8> value{};
    size_t length = 0;
    if (apduGetTagValue(answer, scope, kTagSecAttr, value, length) == kOk) expect(length <= value.size());
  }
  ByteReader in(answer);
  expect(apduDecodeLength(LengthForm::kShort, in) <= kMaxTlvLength);
}

void readFileControlData(ByteView answer) {
  FILE_INFO info;
  if (parse_SELECT(answer, info) != kOk) return;
  expect(osr_secAttrLength(info.secAttr) <= info.secAttr.size());
  // The results are ignored; the calls are made for the memory accesses and assertions inside
  // them.
  for (const bool contactless : {false, true}) {
    osr_isPublicFile(info, contactless);
    osr_getSecCondition(info, contactless, kAmUpdateBinary);
  }
  // Compares the encoded forms, so a field that the cached form does not carry cannot cause a
  // mismatch.
  const StoredFileInfo cached = encodeFileInfo(info);
  expect(encodeFileInfo(decodeFileInfo(cached)) == cached);
}

}  // namespace

std::vector<Bytes> seeds() {
  // The last seed is a PKCS #1 type 2 block: 00 02, eight nonzero padding bytes, a 00 separator
  // and the one-byte message 41.
  return {element(kTagFcp, {hex("81 02 0010  82 01 01  83 02 0201  8A 01 05  8C 04 43 11 11 00  9C 04 43 FF FF 00")}),
          element(0xA0, {hex("83 01 11  8C 04 F0 00 00 12  9C 04 F0 00 00 12  DF27 04 05 00 00 05  DF28 01 00"),
                         hex("DF2F 01 01  DF30 01 05  DF41 01 00  DF3F 14"), Bytes(kPolicyBlockSize, 1)}),
          hex("00 02 11 22 33 44 55 66 77 88 00 41")};
}

void consume(ByteView input) {
  readObjects(input);
  readFileControlData(input);

  PIN_INFO_DATA pinInfo;
  ignoreStatus(parsePinInfoData(input, pinInfo));
  ByteView message;
  if (rsaPkcs1Type2Unpad(input, message) == kOk) expectWithin(message, input);
}

}  // namespace vornik::fuzz
