/*
 * Protects commands and checks answers under the AES keys of a session. Wrapping moves the counter
 * on, encrypts the data, adds Le and puts a MAC over the header and those objects at the end.
 * Unwrapping moves the counter on again, proves the MAC, and only then reads the status word and
 * decrypts, both from the bytes the MAC covers. The counter goes into each MAC and each IV, so it
 * has to advance before any cryptography, in step with the card's.
 */
#include "ostrel/channel/secure_messaging.h"

#include "crypto/cipher.h"
#include "tool/pcsc/iso7816.h"
#include "tool/pcsc/tlv.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

using Block = ByteArray<kAesBlockSize>;

// The role bits of kSmPinOf start at bit 8 and the sending options sit at the top, so these masks
// leave both out. kSmCase4 with role bit 1 is 0x01010104: type 0x00010000, case 4.
constexpr SmFlags kTypeMask = 0x00FF0000;
constexpr SmFlags kCaseMask = 0x000000FF;

constexpr uint8_t kTagOddCryptogram = 0x85;  // of an odd instruction, and without the padding indicator
constexpr uint8_t kTagCryptogram = 0x87;
constexpr uint8_t kTagMac = 0x8E;
constexpr uint8_t kTagLe = 0x97;
constexpr uint8_t kTagStatusWord = 0x99;

constexpr uint8_t kPaddingIndicator = 0x01;
constexpr uint8_t kPaddingStart = 0x80;
// Clears the logical channel number in the two low bits, for the MAC's header only: 0x0D is sent,
// 0x0C is authenticated.
constexpr uint8_t kClaWithoutChannel = 0xFC;
constexpr size_t kMaxMacData = 2048;

// The cryptogram's tag, and the whole objects of the status word and the MAC.
constexpr size_t kAnswerOverhead = 1 + 4 + 18;

bool hasData(SmFlags isoCase) { return isoCase == (kSmCase3 & kCaseMask) || isoCase == (kSmCase4 & kCaseMask); }
bool hasLe(SmFlags isoCase) { return isoCase == (kSmCase2 & kCaseMask) || isoCase == (kSmCase4 & kCaseMask); }
bool hasOddInstruction(const APDU& apdu) { return apdu.ins % 2 == 1; }

SmFlags deriveCase(const APDU& plain) {
  if (plain.data().empty()) return plain.le == kLeNone ? kSmCase1 : kSmCase2;
  return plain.le == kLeNone ? kSmCase3 : kSmCase4;
}

// There is room for the marker in any case, so 15 gives 16, but 16 gives 32.
constexpr size_t paddedSize(size_t size) { return (size / kAesBlockSize + 1) * kAesBlockSize; }

// Counts from the start of the writer: 20 bytes get the marker and 11 zeros, 32 in all.
void pad(ByteWriter& out) {
  const size_t zeros = paddedSize(out.size()) - out.size() - 1;
  out.u8(kPaddingStart).fill(0, zeros);
}

// Multiplication by x in the field of NIST SP 800-38B.
void doubleBlock(Block& block) {
  constexpr uint8_t kReduction = 0x87;
  uint8_t carry = 0;
  for (auto byte = block.rbegin(); byte != block.rend(); ++byte) {
    const uint8_t shifted = static_cast<uint8_t>(*byte << 1 | carry);
    carry = *byte >> 7;
    *byte = shifted;
  }
  // The bit shifted out of the first byte comes back as the reduction: 80 00 .. 00 turns into 00
  // .. 00 87. Without a carry the product is 0 and nothing changes.
  block.back() ^= static_cast<uint8_t>(carry * kReduction);
}

// Over the counter, `header` and `objects`. They are padded to whole blocks first, so only the subkey K1 is needed.
Status osr_smAesCmac(const SM_SESSION& session, ByteView header, ByteView objects, Block& mac) {
  Buffer input;
  TRY(input.build([&](ByteWriter& out) {
    out.bytes(session.ssc).bytes(header).bytes(objects);
    // Input that already ends on a block boundary gets no padding here, unlike a cryptogram. The
    // counter stands first, so there is a last block to take below even without header and
    // objects.
    if (out.size() % kAesBlockSize != 0) pad(out);
  }));
  SecretArray<kAesBlockSize> subkey;
  TRY(cryptoEcb(cryptoAlgAes, CipherDirection::kEncrypt, session.ksMac, subkey, subkey));
  doubleBlock(subkey);

  // A view into `input`: the encryption in place leaves the final CBC block here, and that is the
  // MAC.
  const MutableBytes last = input.span().last(kAesBlockSize);
  xorBytes(last, subkey);
  TRY(cryptoAesCbc(CipherDirection::kEncrypt, session.ksMac, {}, input, input));
  return copyBytes(last, mac);
}

Status cipherInPlace(const SM_SESSION& session, CipherDirection direction, MutableBytes data) {
  SecretArray<kAesBlockSize> iv;
  // The IV is the encrypted counter, so equal data gives another cryptogram in the next command,
  // and decryption works only at the counter value the card used.
  TRY(cryptoEcb(cryptoAlgAes, CipherDirection::kEncrypt, session.ksEnc, session.ssc, iv));
  return cryptoAesCbc(direction, session.ksEnc, iv, data, data);
}

Status traceFailure(Status rv, const char* message) {
  if (rv != kOk) kTrace.hex("rv", rv).message(message);
  return rv;
}

Status osr_smAesEncrypt(const SM_SESSION& session, ByteView data, Buffer& cryptogram) {
  TRY(cryptogram.build([&](ByteWriter& out) { pad(out.bytes(data)); }));
  return cipherInPlace(session, CipherDirection::kEncrypt, cryptogram);
}

Status osr_smAesDecrypt(const SM_SESSION& session, ByteView cryptogram, Buffer& data) {
  if (cryptogram.size() % kAesBlockSize != 0) return CKR_FUNCTION_FAILED;
  TRY(data.assign(cryptogram));
  TRY(cipherInPlace(session, CipherDirection::kDecrypt, data));

  // Zeros are stripped only down to the marker, so data may end in zeros itself: 41 00 80 00 ..
  // gives 41 00. An empty or all-zero plaintext has no marker and is refused.
  ByteView padded = data;
  while (!padded.empty() && padded.back() == 0) padded = padded.first(padded.size() - 1);
  if (padded.empty() || padded.back() != kPaddingStart) return CKR_FUNCTION_FAILED;
  data.truncate(padded.size() - 1);
  return kOk;
}

// The length of the protected answer, which applets before 4.4 want as Le.
int protectedLe(const TOKEN_CONTEXT& token, const APDU& plain) {
  if (plain.le <= 0 || token.osr.isCCv44) return kLeNone;
  // For Le 16 after an even instruction: a cryptogram of 32, its indicator, one length byte and
  // the overhead of 23 make 57.
  const size_t cryptogram = paddedSize(static_cast<size_t>(plain.le));
  const size_t indicator = hasOddInstruction(plain) ? 0 : 1;
  return static_cast<int>(kAnswerOverhead + apduLengthSize(LengthForm::kBer, cryptogram) + indicator + cryptogram);
}

Status addCryptogram(const SM_SESSION& session, const APDU& plain, APDU& wrapped) {
  Buffer cryptogram;
  TRY(traceFailure(osr_smAesEncrypt(session, plain.data(), cryptogram), "SM_AES_ENC failed"));
  if (hasOddInstruction(plain)) {
    apduAddTag(wrapped, kTagOddCryptogram);
  } else {
    apduAddTagByte(wrapped, kTagCryptogram, kPaddingIndicator);
  }
  apduAddData(wrapped, cryptogram);
  return kOk;
}

Status addMac(const SM_SESSION& session, APDU& wrapped) {
  // The calls that append objects are not checked one by one; an overflow in them shows here,
  // before a MAC is made over a cut command.
  if (wrapped.overflowed()) return CKR_FUNCTION_FAILED;
  if (wrapped.data().size() > kMaxMacData) return kErrFailed;
  const Block header = {static_cast<uint8_t>(wrapped.cla & kClaWithoutChannel), wrapped.ins, wrapped.p1, wrapped.p2,
                        kPaddingStart};
  Block mac{};
  TRY(traceFailure(osr_smAesCmac(session, header, wrapped.data(), mac), "SM_AES_MAC failed"));
  apduAddTag(wrapped, kTagMac, mac);
  return kOk;
}

Status SM_APDU_AES(TOKEN_CONTEXT& token, SM_SESSION& session, SmFlags isoCase, uint8_t cla, const APDU& plain,
                   APDU& wrapped) {
  TRY(osr_smIncrementSsc(token, session));
  const int le = hasLe(isoCase) ? protectedLe(token, plain) : plain.le;
  wrapped = apduInit(osr_getApduFlags(token), cla, plain.ins, plain.p1, plain.p2, le);
  // The case decides, not the command: data or Le that it does not name gets no object. The order
  // matters too, as the MAC covers the objects as they stand.
  if (hasData(isoCase)) TRY(addCryptogram(session, plain, wrapped));
  // One byte only, so 256 goes as 0x00, which is how a short Le asks for 256.
  if (hasLe(isoCase)) apduAddTagByte(wrapped, kTagLe, static_cast<uint8_t>(plain.le));
  return addMac(session, wrapped);
}

// Gives the objects that stand before the MAC, once that has proved them.
Status verifyMac(const SM_SESSION& session, ByteView answer, ByteView& covered) {
  for (ByteReader in(answer, kErrInvalidArgument); !in.empty();) {
    // Taken before each object is read, so at the MAC it ends just in front of it: after 99 02 90
    // 00 it holds those 4 bytes. Use it only after kOk.
    covered = answer.first(answer.size() - in.remaining());
    const Tlv object = apduReadTlv(in);
    if (in.status() != kOk) break;  // cut short, so the MAC is not all there
    if (object.tag != kTagMac) continue;

    Block mac{};
    TRY(traceFailure(osr_smAesCmac(session, {}, covered, mac), "SM_AES_MAC failed"));
    if (equalInConstantTime(mac, object.value)) return kOk;
    // The first MAC settles it; no later one is tried.
    break;
  }
  return refuse(CKR_DEVICE_ERROR, "Invalid SM signature");
}

// Empty when the object is not there. The objects are well formed, as verifyMac has walked them.
ByteView valueOf(ByteView objects, uint8_t tag) {
  ByteView value;
  ignoreStatus(apduFindTag(objects, TlvScope::kTopLevel, tag, value));
  return value;
}

ByteView cryptogramOf(ByteView objects) {
  if (const ByteView odd = valueOf(objects, kTagOddCryptogram); !odd.empty()) return odd;
  ByteReader even(valueOf(objects, kTagCryptogram));
  even.skip(sizeof(kPaddingIndicator));
  return even.rest();
}

// A card may refuse or warn before it has looked at the protection, but it reports what it has done under the MAC.
Status takeBareStatus(uint16_t status, APDU& plain) {
  if (status == kSwOk || sw1(status) == kSw1MoreData) return refuse(CKR_DEVICE_ERROR, "Unprotected success");
  return apduSetAnswer(plain, {}, status);
}

Status SM_RESP_AES(TOKEN_CONTEXT& token, SM_SESSION& session, const APDU& wrapped, APDU& plain) {
  TRY(osr_smIncrementSsc(token, session));
  if (wrapped.answer().empty()) return takeBareStatus(wrapped.status, plain);

  ByteView objects;
  TRY(verifyMac(session, wrapped.answer(), objects));
  ByteReader statusObject(valueOf(objects, kTagStatusWord), CKR_DEVICE_ERROR);
  // The status comes from the proved object, not from wrapped.status. A missing object, or one
  // that is not two bytes long, ends in an error.
  const uint16_t status = statusObject.u16be();
  TRY(statusObject.finish());

  Buffer data;
  if (const ByteView cryptogram = cryptogramOf(objects); !cryptogram.empty()) {
    TRY(osr_smAesDecrypt(session, cryptogram, data));
  }
  return apduSetAnswer(plain, data, status);
}

}  // namespace

Status osr_smWrapCommand(TOKEN_CONTEXT& token, SM_SESSION& session, SmFlags smFlags, uint8_t smClassEx,
                         const APDU& plain, APDU& wrapped) {
  // Only a value of exactly 0 derives the case. An option such as kSmRequired without a case has
  // no AES type and is refused below.
  if (smFlags == kSmDeriveCase) smFlags = deriveCase(plain);
  if ((smFlags & kTypeMask) != (kSmAes & kTypeMask)) return CKR_ARGUMENTS_BAD;
  return SM_APDU_AES(token, session, smFlags & kCaseMask, plain.cla | smClassEx, plain, wrapped);
}

Status osr_smUnwrapResponse(TOKEN_CONTEXT& token, SM_SESSION& session, const APDU& wrapped, APDU& plain) {
  return SM_RESP_AES(token, session, wrapped, plain);
}

}  // namespace vornik
