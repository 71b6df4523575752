// Secure key injection: a server's symmetric key, and key pairs that arrive enciphered under it.

#include <utility>

#include "sim/common/bytes.h"
#include "sim/common/cipher.h"
#include "sim/md/commands.h"

namespace sim::md {
namespace {

constexpr uint8_t kLastHandle = 8;
constexpr uint8_t kModeCbc = 0x0D;
constexpr uint8_t kModeEcb = 0x0E;

constexpr size_t kPublicExponentSize = 4;

bool isAesKeySize(size_t size) { return size == 16 || size == 24 || size == 32; }

// Gives out the lowest free handle and answers with it: with 1 and 3 in use, the new key gets 2.
// try_emplace leaves a handle that is taken untouched, and with all eight taken the command is
// refused.
Answer addSessionKey(State& state, const SessionKey& key) {
  for (uint8_t handle = 1; handle <= kLastHandle; ++handle) {
    if (state.selection.sessionKeys.try_emplace(handle, key).second) return {{handle}};
  }
  throw Refusal(sw::kOutOfMemory);
}

// The reference leads into the selection's own map, so the setters below change the stored key. It
// must not be used after that key is erased.
SessionKey& sessionKey(State& state, uint8_t handle) {
  require(state.selection.sessionKeys.contains(handle), sw::kReferenceNotFound);
  return state.selection.sessionKeys.at(handle);
}

// The key material of a record, or none when `cipher` does not turn the cryptogram into a record for a key of that
// size.
std::optional<Bytes> openRecord(Cipher cipher, const SessionKey& key, ByteView cryptogram, size_t bits) {
  constexpr size_t kTargetSize = 3;  // container, PIN and key spec, which are the host's business
  constexpr size_t kHeaderSize = kTargetSize + 4 + 4;

  // With no vector set, the zeros are as long as the cipher's block, 16 bytes for AES and 8 for
  // triple DES, so a shared key can be tried with both. A vector that has been set fits only one
  // of them, even in ECB mode, where it is not otherwise used.
  const Bytes iv = key.initialVector.empty() ? Bytes(blockSize(cipher)) : key.initialVector;
  // A misfit yields none instead of a refusal, so that keyMaterial can go on to the other cipher.
  if (cryptogram.size() % blockSize(cipher) != 0 || iv.size() != blockSize(cipher)) return std::nullopt;
  const auto record = removePkcs5Padding(
      cipher, key.chained ? decryptCbc(cipher, key.key, iv, cryptogram) : decryptEcb(cipher, key.key, cryptogram));
  if (!record || record->size() < kHeaderSize) return std::nullopt;

  Cursor fields(*record);
  fields.take(kTargetSize);
  const uint64_t keyBits = fromLittleEndian(fields.take(4));
  const uint64_t materialSize = fromLittleEndian(fields.take(4));
  // Besides matching the record to the target key, these tests catch a wrong decryption that
  // happens to end in valid padding.
  if (keyBits != bits || materialSize != fields.remaining()) return std::nullopt;
  return bytesOf(fields.rest());
}

// Each flaw in the record ends in the same status word, whichever cipher was tried. A key from
// importSessionKey is tried as AES only.
Bytes keyMaterial(const SessionKey& key, ByteView cryptogram, size_t bits) {
  std::optional<Bytes> material = openRecord(Cipher::kAes, key, cryptogram, bits);
  // No command tells the card its shared key's algorithm, and a server uses triple DES unless it is told otherwise.
  if (!material && key.isSharedKey) material = openRecord(Cipher::kTripleDes, key, cryptogram, bits);
  return valueOrRefuse(std::move(material), sw::kWrongData);
}

// The numbers follow one another without lengths, so the key size alone fixes where each begins.
// For 2048 bits that is five of 128 bytes, two of 256 and a public exponent of 4, or 1156 bytes in
// all; leftover bytes are refused.
RsaKey parseRsaKey(ByteView material, size_t bits) {
  Cursor numbers(material);
  RsaParts parts;
  for (Bytes* half : {&parts.prime1, &parts.prime2, &parts.coefficient, &parts.exponent1, &parts.exponent2}) {
    *half = bytesOf(numbers.take(bits / 16));
  }
  parts.privateExponent = bytesOf(numbers.take(bits / 8));
  parts.modulus = bytesOf(numbers.take(bits / 8));
  parts.publicExponent = bytesOf(numbers.take(kPublicExponentSize));
  require(numbers.empty(), sw::kWrongData);
  return valueOrRefuse(RsaKey::fromParts(parts), sw::kWrongData);
}

EcKey parseEcKey(ByteView material, size_t bits) {
  const size_t size = coordinateSize(bits);
  require(material.size() == 3 * size, sw::kWrongData);
  // The material holds X, Y and the private value, each one coordinate long, so 96 bytes for a
  // 256-bit curve. The format byte of the point is not among them and is put in front here.
  const Bytes point = join({Bytes{kUncompressedPoint}, material.first(2 * size)});
  return valueOrRefuse(EcKey::fromParts(bits, point, material.last(size)), sw::kWrongData);
}

}  // namespace

// The data names the unwrapping key, then the algorithm, and the rest is the cryptogram. Access
// and usage are checked before the private key is put to work.
Answer importSessionKey(State& state, const Command& command) {
  Cursor data(command.data);
  const KeyObject& unwrappingKey = state.key(data.byte());
  state.requireAccess(command, unwrappingKey.rules, Access::kDecipher);
  require(unwrappingKey.kind().usage == KeyUsage::kExchange, sw::kWrongData);
  const Algorithm algorithm = Algorithm::fromReference(data.byte());
  const Bytes key = algorithm.decrypt(unwrappingKey.rsa(), data.rest());
  require(isAesKeySize(key.size()), sw::kWrongData);
  return addSessionKey(state, {.key = key});
}

// Each call copies the shared key under another handle, with a chaining mode and a vector of its
// own.
Answer openSharedKey(State& state, const Command& command) {
  require(command.data.empty(), sw::kWrongLength);
  return addSessionKey(state, {.key = state.sharedKey, .isSharedKey = true});
}

Answer setChainingMode(State& state, const Command& command) {
  Cursor data(command.data);
  SessionKey& key = sessionKey(state, data.byte());
  const uint8_t mode = data.byte();
  require(data.empty() && (mode == kModeCbc || mode == kModeEcb), sw::kWrongData);
  key.chained = mode == kModeCbc;
  return {};
}

Answer setInitialVector(State& state, const Command& command) {
  Cursor data(command.data);
  SessionKey& key = sessionKey(state, data.byte());
  const size_t size = data.remaining();
  // Only the shared key may take 8 bytes, as only it may turn out to be a triple DES key. Giving
  // it 16 bytes leaves AES as the one cipher that openRecord accepts.
  require(size == blockSize(Cipher::kAes) || (key.isSharedKey && size == blockSize(Cipher::kTripleDes)),
          sw::kWrongLength);
  key.initialVector = bytesOf(data.rest());
  return {};
}

// The data names the session key, then the target, and the rest is the cryptogram. The session key
// is only read, so every import under it starts from the same vector.
Answer importEncipheredKeyPair(State& state, const Command& command) {
  Cursor data(command.data);
  const SessionKey& key = sessionKey(state, data.byte());
  KeyObject& target = state.key(data.byte());
  state.requireAccess(command, target.rules, Access::kLoadKey);

  const size_t bits = target.kind().bits;
  const Bytes material = keyMaterial(key, data.rest(), bits);
  if (target.isRsa()) {
    // Parsing ends before install is called, so refused material leaves the old key in place.
    target.install(parseRsaKey(material, bits));
  } else {
    target.install(parseEcKey(material, bits));
  }
  return {};
}

Answer destroySessionKey(State& state, const Command& command) {
  require(command.data.size() == 1, sw::kWrongLength);
  require(state.selection.sessionKeys.erase(command.data.front()) == 1, sw::kReferenceNotFound);
  return {};
}

}  // namespace sim::md
