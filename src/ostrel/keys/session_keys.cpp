/*
 * Manages session keys on an MD card and uses them to bring in enciphered key pairs. Importing a
 * wrapped key, or asking for the shared one, yields a one-byte number that the later commands
 * carry as their first data byte. Mode and value are set under that number before enciphered data
 * is processed, and the key is destroyed by it at the end.
 */
#include "ostrel/keys/session_keys.h"

#include "crypto/context.h"
#include "ostrel/channel/send.h"
#include "ostrel/engine/configuration.h"
#include "ostrel/keys/algorithms.h"
#include "ostrel/keys/create_container.h"
#include "ostrel/keys/key_commands.h"
#include "ostrel/objects/container_slots.h"
#include "ostrel/objects/handles.h"
#include "ostrel/roles/role_ids.h"
#include "tool/base/byte_reader.h"

namespace vornik {
namespace {

constexpr uint8_t kInsSessionKey = 0xD4;

// Its P2.
enum SessionCommand : uint8_t {
  kImportWrapped = 1,
  kUseShared = 2,
  kSetChainingMode = 3,
  kSetValue = 4,
  kProcessEnciphered = 5,
  kDestroy = 6,
};

constexpr uint8_t kCallerPaddingPkcs1 = 2;
constexpr uint8_t kModeCbc = 0x0D;
constexpr uint8_t kModeEcb = 0x0E;
// With the number of the session key in front, 254 bytes make 255, the most that a one-byte length
// can state.
constexpr size_t kMaxValueSize = 254;

APDU sessionCommand(const TOKEN_CONTEXT& token, SessionCommand command) {
  return osr_proprietaryCommand(token, kInsSessionKey, 0, command, command == kDestroy ? kLeNone : kLeMax);
}

Status sendForKey(TOKEN_CONTEXT& token, SessionCommand command, uint8_t sessionKey,
                  std::initializer_list<ByteView> data) {
  APDU apdu = sessionCommand(token, command);
  apduAddByte(apdu, sessionKey);
  for (const ByteView part : data) apduAddData(apdu, part);
  return osr_apduSend(token, kSmCase3, apdu);
}

// An RSA cryptogram is as long as the modulus, so its length gives the size of the key to look
// for: 256 bytes mean 2048 bits. Nothing is added to `apdu` until the key has been found.
Status addWrappedKey(TOKEN_CONTEXT& token, uint8_t containerIndex, ByteView wrappedKey, uint8_t padding, APDU& apdu) {
  CardKey key;
  TRY(osr_requireWritable(token));
  TRY(osr_getKeyId_md(token, false, {containerIndex, kSpecRsaExchange, 8 * wrappedKey.size(), token.osr.userRole},
                      key));
  apduAddByte(apdu, key.keyId);
  // Every padding value other than kCallerPaddingPkcs1 means OAEP with SHA-1.
  apduAddByte(apdu,
              decipherReference(padding == kCallerPaddingPkcs1 ? Padding::kPkcs1 : Padding::kOaep, HashCode::kSha1));
  apduAddData(apdu, wrappedKey);
  return kOk;
}

// The header that stands in the clear before an enciphered key pair.
KeyPlace readKeyPlace(ByteReader& in) {
  // The header has 7 bytes: three single ones and a little-endian size, where 00 08 00 00 is 2048.
  // Input that is too short is not noticed here, so the caller must ask for the reader's status
  // before it uses the result.
  KeyPlace place;
  place.containerIndex = in.u8();
  place.role = osr_roleFromNumber(in.u8());
  place.keySpec = static_cast<KeySpec>(in.u8());
  place.bits = in.u32le();
  return place;
}

}  // namespace

// An empty `wrappedKey` asks for the shared key; `containerIndex` and `padding` then play no part.
Status osrmd_importSessionKey(TOKEN_CONTEXT& token, uint8_t containerIndex, ByteView wrappedKey, uint8_t padding,
                              uint8_t& sessionKey) {
  return TraceScope(kKeysModule).run([&] {
    const bool shared = wrappedKey.empty();
    APDU apdu = sessionCommand(token, shared ? kUseShared : kImportWrapped);
    if (!shared) TRY(addWrappedKey(token, containerIndex, wrappedKey, padding, apdu));
    TRY(osr_apduSend(token, shared ? kSmCase2 : kSmCase3, apdu));
    // The number of the key is the first byte of the answer, which must exist before it is read.
    if (apdu.answer().empty()) return kErrInvalidData;
    sessionKey = apdu.answer().front();
    return kOk;
  });
}

Status osrmd_destroySessionKey(TOKEN_CONTEXT& token, uint8_t sessionKey) {
  return TraceScope(kKeysModule).run([&] { return sendForKey(token, kDestroy, sessionKey, {}); });
}

// The block size is the same for every session key, so the card is not asked. It is written as
// four bytes, 10 00 00 00.
Status osrmd_getKeyProperty(MutableBytes out, size_t& length) {
  ByteWriter value(out);
  length = value.u32le(kAesBlockSize).size();
  return value.ok() ? kOk : CKR_BUFFER_TOO_SMALL;
}

Status osrmd_setKeyProperty(TOKEN_CONTEXT& token, uint8_t sessionKey, uint8_t property, ByteView value) {
  return TraceScope(kKeysModule).run([&] {
    if (value.empty() || value.size() > kMaxValueSize) return CKR_ARGUMENTS_BAD;
    if (property == kKeyPropertyValue) return sendForKey(token, kSetValue, sessionKey, {value});
    if (property != kKeyPropertyChainingMode) return CKR_ARGUMENTS_BAD;
    // Only the first byte counts, and whatever is not CBC becomes ECB.
    const uint8_t mode = value.front() == kChainingModeCbc ? kModeCbc : kModeEcb;
    return sendForKey(token, kSetChainingMode, sessionKey, {bytesOf(mode)});
  });
}

Status osrmd_processEncData(TOKEN_CONTEXT& token, uint8_t sessionKey, uint8_t function, uint8_t flags, ByteView input) {
  return TraceScope(kKeysModule).run([&] {
    ByteReader in(input, CKR_ARGUMENTS_BAD);
    const KeyPlace place = readKeyPlace(in);
    in.require(function == kFunctionImportKeyPair && flags == kBlockPadding);
    // Two bytes go in front of the enciphered data, the numbers of the session key and of the new
    // key, so 240 bytes take up 242 of the command.
    in.require(!in.empty() && in.remaining() + 2 <= kApduMaxData);
    // All checks of the input end here, before anything on the card is changed.
    TRY(in.status());

    uint8_t keyId = 0;
    // The container is made first and without a key, because the next command must name the key
    // that it fills.
    TRY(osr_CreateContainer(token, place, KeyOrigin::kPrepare, {}, keyId));
    const Status rv = sendForKey(token, kProcessEnciphered, sessionKey, {bytesOf(keyId), in.rest()});
    // The container would go on naming a key that never arrived.
    if (osr_cardRefused(token, rv)) {
      // The outcome of the deletion is dropped, so the caller gets the card's refusal of the key.
      ignoreStatus(osr_delPrvKey(token, privateKeyHandle(place.keySpec, place.containerIndex)));
    }
    return rv;
  });
}

}  // namespace vornik
