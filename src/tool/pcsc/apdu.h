// A command unit while it is built, and its answer once it was sent:
//
//   APDU apdu = apduInit(kApduBer, cla, kInsGetDataOdd, 0x00, 0xFF, kLeMax);
//   apduAddTag(apdu, kTagKeyTemplate);
//   apduAddInnerTagByte(apdu, kTagPublicKeyId, keyId);
//   TRY(apduExchange(token, apdu, StatusWord::kToError));
//   use(apdu.answer());
//
// Building never fails on the spot: a command whose data did not fit is refused when it is sent.
#pragma once

#include <optional>

#include "tool/base/bytes.h"
#include "tool/pcsc/iso7816.h"

namespace vornik {

inline constexpr size_t kApduMaxAnswer = 4096;
// What is left of that behind the header, an extended Lc and an extended Le.
inline constexpr size_t kApduMaxData = kApduMaxAnswer - 9;

inline constexpr int kLeNone = 0;
inline constexpr int kLeMax = -1;  // an Le field of zero

inline constexpr uint32_t kApduBer = 1 << 0;            // BER lengths, and two-byte tags
inline constexpr uint32_t kApduNarrowChannel = 1 << 1;  // GET RESPONSE keeps only two bits of the class
// After 61xx or 9Fxx the exchange leaves the rest of the answer to the caller (apduCollectAnswer), as it may be longer
// than a record holds. For a command of at most kApduMaxBlock bytes.
inline constexpr uint32_t kApduRestByCaller = 1 << 2;

struct ApduFields {
  // An object that grows with every append.
  struct OpenTlv {
    size_t lengthOffset;
    size_t length;
  };

  uint8_t cla = 0;
  uint8_t ins = 0;
  uint8_t p1 = 0;
  uint8_t p2 = 0;
  int le = kLeNone;
  bool forceExtended = false;
  uint32_t flags = 0;

  size_t dataLength = 0;  // above kApduMaxData once an append did not fit
  std::optional<OpenTlv> outerTlv;
  std::optional<OpenTlv> innerTlv;

  uint16_t status = 0;  // 0 until an answer came
  size_t answerLength = 0;

  ByteArray<kApduMaxAnswer> buffer{};  // the command's data, then the answer's in its place

  bool overflowed() const { return dataLength > kApduMaxData; }
  ByteView data() const { return ByteView(buffer).first(overflowed() ? 0 : dataLength); }
  ByteView answer() const { return ByteView(buffer).first(answerLength); }
};

// Commands carry PINs and keys, so every one is wiped when it leaves scope.
struct APDU : Wiped<ApduFields> {};

APDU apduInit(uint32_t flags, uint8_t cla, uint8_t ins, uint8_t p1, uint8_t p2, int le);

// Makes room for `count` bytes at the end of the data and of the open objects. Empty when they do not fit.
MutableBytes apduAppend(APDU& apdu, size_t count);

void apduAddData(APDU& apdu, ByteView bytes);
void apduAddByte(APDU& apdu, uint8_t value);
void apduAddWord(APDU& apdu, uint16_t value);
void apduAddFill(APDU& apdu, uint8_t value, size_t count);

// Closes the open objects and opens a new one. A two-byte tag without kApduBer is a fatal assertion.
void apduAddTag(APDU& apdu, uint16_t tag, ByteView value = {});
void apduAddTagByte(APDU& apdu, uint16_t tag, uint8_t value);
void apduAddTagWord(APDU& apdu, uint16_t tag, uint16_t value);

// Closes the open inner object and opens a new one inside the open outer one.
void apduAddInnerTag(APDU& apdu, uint16_t tag, ByteView value = {});
void apduAddInnerTagByte(APDU& apdu, uint16_t tag, uint8_t value);
void apduAddInnerTagWord(APDU& apdu, uint16_t tag, uint16_t value);

// Puts an answer in place of the command's data. kErrBufferTooSmall above kApduMaxAnswer bytes.
Status apduSetAnswer(APDU& apdu, ByteView answer, uint16_t status);

}  // namespace vornik
