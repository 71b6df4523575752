/*
 * Opens secured commands and seals their answers, with one counter that feeds both the MAC and the
 * initial vector. unwrap and wrap each advance it before any cryptography, so a command and its
 * answer never share a value, and host and card must count in step. The calls therefore have to
 * alternate: unwrap a command, then wrap its answer. The MAC is checked before anything is
 * deciphered and, on the way out, is computed last, over the finished objects.
 */
#include "sim/md/secure_messaging.h"

#include <ranges>
#include <utility>

#include "sim/common/bytes.h"
#include "sim/common/cipher.h"
#include "sim/common/tlv.h"

namespace sim::md {
namespace {

constexpr Tag kOddCryptogramTag = 0x85;
constexpr Tag kEvenCryptogramTag = 0x87;  // its value begins with a padding indicator
constexpr Tag kMacTag = 0x8E;
constexpr Tag kLeTag = 0x97;
constexpr Tag kStatusTag = 0x99;

constexpr size_t kBlock = blockSize(Cipher::kAes);
constexpr size_t kMacObjectSize = 2 + kBlock;
constexpr uint8_t kPaddingIndicator = 0x01;
constexpr uint8_t kPaddingMark = 0x80;

bool hasOddInstruction(const Command& command) { return command.ins % 2 == 1; }

Tag cryptogramTag(const Command& command) {
  return hasOddInstruction(command) ? kOddCryptogramTag : kEvenCryptogramTag;
}

// At least the mark is added, so 5 bytes grow to 16 and a full 16 grow to 32.
Bytes pad(ByteView bytes) { return paddedTo(join({bytes, Bytes{kPaddingMark}}), (bytes.size() / kBlock + 1) * kBlock); }

Bytes unpad(ByteView padded) {
  const ByteView marked = withoutTrailing(padded, 0);
  // Fewer than 16 zeros may follow the mark, since pad never adds a whole block of them.
  require(!marked.empty() && marked.back() == kPaddingMark && padded.size() - marked.size() < kBlock, sw::kWrongData);
  return bytesOf(marked.first(marked.size() - 1));
}

}  // namespace

// The first command is checked under 2, and its answer is made under 3.
SecureMessaging::SecureMessaging(Bytes encryptionKey, Bytes macKey)
    : encryptionKey_(std::move(encryptionKey)), macKey_(std::move(macKey)), counter_(bigEndian(1, kBlock)) {}

Command SecureMessaging::unwrap(const Command& wrapped) {
  // Comes before every check, so a refused command uses up a number too.
  advanceCounter();
  require(wrapped.data.size() >= kMacObjectSize, sw::kWrongLength);
  const ByteView covered = ByteView(wrapped.data).first(wrapped.data.size() - kMacObjectSize);
  const Bytes header = pad(Bytes{wrapped.cla, wrapped.ins, wrapped.p1, wrapped.p2});
  // The whole object is compared, so a wrong tag or length fails just as a wrong MAC does.
  require(equal(ByteView(wrapped.data).last(kMacObjectSize), tlv(kMacTag, mac(header, covered))), sw::kWrongData);

  Command plain{.cla = wrapped.cla, .ins = wrapped.ins, .p1 = wrapped.p1, .p2 = wrapped.p2};
  const TlvList list(covered);
  for (const auto& [tag, value] : list.objects()) {
    if (tag == kLeTag) {
      const uint8_t le = list.byte(kLeTag);
      // One byte cannot hold the largest length, so zero stands for it.
      plain.le = le != 0 ? le : kMaxShortAnswer;
    } else {
      require(tag == cryptogramTag(wrapped), sw::kWrongData);
      plain.data = decipher(wrapped, value);
    }
  }
  return plain;
}

Answer SecureMessaging::wrap(const Command& command, const Answer& plain, bool withStatus) {
  advanceCounter();
  Bytes objects = plain.data.empty() ? Bytes() : encipheredObject(command, plain.data);
  if (withStatus) append(objects, tlv(kStatusTag, bigEndian(plain.status, 2)));
  append(objects, tlv(kMacTag, mac({}, objects)));
  // The swap waits until the cryptogram and the MAC have used the old counter. The next unwrap
  // advances the new one first, so the value given here is never used itself.
  if (nextCounter_) counter_ = *std::exchange(nextCounter_, std::nullopt);
  return {objects};
}

void SecureMessaging::restartCounterAt(Bytes counter) { nextCounter_ = std::move(counter); }

void SecureMessaging::advanceCounter() {
  for (uint8_t& byte : counter_ | std::views::reverse) {
    // A byte that wraps to zero carries into the one before it: 00 FF becomes 01 00.
    if (++byte != 0) break;
  }
}

Bytes SecureMessaging::mac(ByteView header, ByteView objects) const {
  // Unlike a cryptogram, objects that fill whole blocks get no padding.
  const Bytes blocks = objects.size() % kBlock == 0 ? bytesOf(objects) : pad(objects);
  return aesCmac(macKey_, join({counter_, header, blocks}));
}

// Depends on the counter as it stands, so it is right only after advanceCounter has run for this
// message.
Bytes SecureMessaging::initialVector() const { return encryptEcb(Cipher::kAes, encryptionKey_, counter_); }

Bytes SecureMessaging::encipheredObject(const Command& command, ByteView plain) const {
  const Bytes indicator = hasOddInstruction(command) ? Bytes() : Bytes{kPaddingIndicator};
  const Bytes cryptogram = encryptCbc(Cipher::kAes, encryptionKey_, initialVector(), pad(plain));
  return tlv(cryptogramTag(command), join({indicator, cryptogram}));
}

Bytes SecureMessaging::decipher(const Command& command, ByteView value) const {
  Cursor cursor(value);
  if (!hasOddInstruction(command)) require(cursor.byte() == kPaddingIndicator, sw::kWrongData);
  require(!cursor.empty() && cursor.remaining() % kBlock == 0, sw::kWrongLength);
  return unpad(decryptCbc(Cipher::kAes, encryptionKey_, initialVector(), cursor.rest()));
}

}  // namespace sim::md
