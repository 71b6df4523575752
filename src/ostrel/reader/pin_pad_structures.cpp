/*
 * Builds, byte by byte, the structure that makes a reader ask for a PIN and send the card command
 * that holds it. Both builders use one plan: the rules for the keypad, the length of the command,
 * then the command itself with padding where the digits go. They only compute bytes and exchange
 * nothing with the reader or the card. The order of the writes is the format, so moving one shifts
 * all that follow.
 */
#include "ostrel/reader/pin_pad_structures.h"

#include "tool/pcsc/iso7816.h"

namespace vornik {
namespace {

constexpr uint8_t kTimeoutSeconds = 30;
constexpr uint8_t kSameTimeoutAfterFirstKey = 0;
constexpr uint8_t kAsciiLeftJustified = 0x82;
constexpr uint8_t kVerifyBlockString = 0x06;
constexpr uint8_t kModifyBlockString = 0x08;
constexpr uint8_t kNoLengthField = 0x00;
constexpr uint8_t kMinDigits = 4;
constexpr uint8_t kEndsWithOkKey = 0x02;
constexpr uint16_t kEnglish = 0x0409;
constexpr size_t kTeoPrologueSize = 3;
constexpr size_t kCommandHeaderSize = 5;

// The reader's own prompts.
enum PadMessage : uint8_t { kEnterPin = 0, kEnterNewPin = 1, kConfirmNewPin = 2 };
constexpr uint8_t kModifyMessageCount = 3;
constexpr ByteArray<kModifyMessageCount> kMessagesForBothPins = {kEnterPin, kEnterNewPin, kConfirmNewPin};
// Without a current PIN the prompts for the new one come first. The count stays three, so the
// prompt that is not needed goes last.
constexpr ByteArray<kModifyMessageCount> kMessagesForNewPin = {kEnterNewPin, kConfirmNewPin, kEnterPin};

// bConfirmPIN.
constexpr uint8_t kAskTwice = 0x01;
constexpr uint8_t kAskForCurrent = 0x02;

uint8_t filler(const OSR_SHARED_STATE& card) { return card.isPlusCard || card.isNet ? 0xFF : 0x00; }

uint8_t modifyP1(const OSR_SHARED_STATE& card, bool bothPins) {
  constexpr uint8_t kOnlyNewPin = 0x10;
  constexpr uint8_t kFromPinPad = 0x40;
  return (bothPins ? 0 : kOnlyNewPin) | (card.isPlusCard ? kFromPinPad : 0);
}

void writeEntryFormat(uint8_t blockString, ByteWriter& out) {
  out.u8(kTimeoutSeconds).u8(kSameTimeoutAfterFirstKey).u8(kAsciiLeftJustified).u8(blockString).u8(kNoLengthField);
}

}  // namespace

PinPadStructure pinVerifyStructure(const OSR_SHARED_STATE& card, const READER_CONFIG& reader, uint8_t p1,
                                   uint8_t reference) {
  const uint8_t cardLimit = card.isNet ? kNetPinPadDigits : kMdPinPadDigits;
  // A reader maximum of 0 counts as no limit of its own. On an MD card a maximum of 12 gives 12
  // and one of 20 gives 16; a .NET card stops at 8.
  const uint8_t maxDigits = reader.bMaxPINSize != 0 ? std::min(reader.bMaxPINSize, cardLimit) : cardLimit;
  constexpr uint8_t kMessageCount = 1;

  PinPadStructure structure{.feature = FEATURE_VERIFY_PIN_DIRECT};
  ByteWriter out(structure.bytes.storage());
  writeEntryFormat(kVerifyBlockString, out);
  // A later change through maxDigits() touches this byte alone: the command's length and padding
  // keep the size written here.
  structure.maxDigitsOffset = out.size();
  out.u8(maxDigits).u8(std::max(reader.bMinPINSize, kMinDigits));
  out.u8(kEndsWithOkKey).u8(kMessageCount).u16be(kEnglish).u8(kEnterPin).fill(0, kTeoPrologueSize);
  out.u32le(kCommandHeaderSize + maxDigits);
  out.u8(kClaIso).u8(kInsVerify).u8(p1).u8(reference).u8(maxDigits).fill(filler(card), maxDigits);
  ignoreStatus(structure.bytes.resize(out.size()));
  return structure;
}

PinPadStructure pinModifyStructure(const OSR_SHARED_STATE& card, PinPadChange change, uint8_t reference) {
  const bool bothPins = change != PinPadChange::kUnblockByAdmin;
  // A plus card wants the size of the first PIN's field in front of the two.
  const uint8_t oldOffset = bothPins && card.isPlusCard ? 1 : 0;
  // Offsets and size for two PINs are 0, 16 and 32, or 1, 17 and 33 on a plus card. For the new
  // PIN alone they are 0, 0 and 16.
  const uint8_t newOffset = bothPins ? oldOffset + kMdPinPadDigits : 0;
  const uint8_t dataSize = newOffset + kMdPinPadDigits;
  const ByteArray<kModifyMessageCount>& messages = bothPins ? kMessagesForBothPins : kMessagesForNewPin;

  PinPadStructure structure{.feature = FEATURE_MODIFY_PIN_DIRECT};
  ByteWriter out(structure.bytes.storage());
  writeEntryFormat(kModifyBlockString, out);
  out.u8(oldOffset).u8(newOffset);
  structure.maxDigitsOffset = out.size();
  out.u8(kMdPinPadDigits).u8(kMinDigits).u8(bothPins ? kAskForCurrent | kAskTwice : kAskTwice);
  out.u8(kEndsWithOkKey).u8(kModifyMessageCount).u16be(kEnglish).bytes(messages).fill(0, kTeoPrologueSize);
  out.u32le(kCommandHeaderSize + dataSize);
  out.u8(card.isPlusCard ? kClaProprietary : kClaIso);
  out.u8(change == PinPadChange::kChange ? kInsChangeReferenceData : kInsResetRetryCounter);
  out.u8(modifyP1(card, bothPins)).u8(reference).u8(dataSize);
  // The first fill writes the field size, 16, once when oldOffset is 1 and nothing when it is 0.
  out.fill(kMdPinPadDigits, oldOffset).fill(filler(card), dataSize - oldOffset);
  // At most 24 + 5 + 33 = 62 bytes of the 64, so a longer PIN field would not fit.
  ignoreStatus(structure.bytes.resize(out.size()));
  return structure;
}

}  // namespace vornik
