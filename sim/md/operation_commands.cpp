// The use of a private key: the host prepares the operation, then has it performed.

#include "sim/common/bytes.h"
#include "sim/common/tlv.h"
#include "sim/md/commands.h"

namespace sim::md {
namespace {

constexpr Tag kAlgorithmTag = 0x80;
constexpr Tag kKeyReferenceTag = 0x84;
constexpr Tag kHashTag = 0x90;

constexpr uint8_t kAwaitTouch = 0x08;  // in P1

// The byte in front of the data to decipher.
constexpr uint8_t kPointFollows = 0x00;
constexpr uint8_t kCryptogramFollows = 0x81;

constexpr size_t kMaxDigestInfoSize = 36;

// For deciphering, an RSA key needs an algorithm that is not a signature, and a curve key must
// come without any. For signing, the usage of the key is not looked at, so an exchange key may
// sign as well.
bool suits(const State& state, const KeyOperation& operation, const KeyObject& key) {
  const auto& algorithm = operation.algorithm;
  if (operation.access == Access::kDecipher) {
    if (key.kind().usage != KeyUsage::kExchange) return false;
    return key.isRsa() ? algorithm && !algorithm->isSignature() : !algorithm;
  }
  if (!algorithm || !algorithm->isSignature()) return false;
  if (state.model.fipsLevel >= 3 && algorithm->hash == Hash::kSha1) return false;
  // True when exactly one side holds: an RSA key with a scheme other than ECDSA, or a curve key
  // with ECDSA.
  return key.isRsa() != (algorithm->scheme == Scheme::kEcdsa);
}

Answer prepare(State& state, const Command& command, Access access) {
  // Done before anything can be refused, so a failed preparation does not leave an older one ready
  // for use. The new one is stored only after all checks have passed.
  state.selection.operation.reset();
  const TlvList objects(command.data);
  KeyOperation operation{.access = access, .key = objects.byte(kKeyReferenceTag)};
  if (objects.has(kAlgorithmTag)) operation.algorithm = Algorithm::fromReference(objects.byte(kAlgorithmTag));

  const KeyObject& key = state.key(operation.key);
  require(key.holdsKey(), sw::kReferenceNotFound);
  require(suits(state, operation, key), sw::kWrongData);
  // The bit must agree both ways: announcing a touch for a key that needs none is refused just
  // like leaving it out for one that does.
  require(key.needsTouch == ((command.p1 & kAwaitTouch) != 0), sw::kWrongParameters);
  require(!key.needsTouch || state.sensorIsTouched, sw::kNotTouched);
  state.selection.operation = operation;
  return {};
}

// What was prepared for signing cannot serve to decipher, nor the other way round. A mismatch is
// refused but leaves the preparation in place.
KeyOperation& prepared(State& state, Access access) {
  auto& operation = state.selection.operation;
  if (!operation || operation->access != access) throw Refusal(sw::kConditionsNotSatisfied);
  return *operation;
}

// One preparation, and so one touch, is good for one use of the key.
KeyOperation spendPrepared(State& state, const Command& command, Access access) {
  // A copy, because the reset below destroys the original. Access is checked before that reset: if
  // it is refused, the preparation survives and the host can try again. Whatever fails later has
  // already used it up.
  KeyOperation operation = prepared(state, access);
  state.requireAccess(command, state.key(operation.key).rules, access);
  state.selection.operation.reset();
  return operation;
}

// Deciphering with a curve key has no algorithm and so must not come here; for the other
// operations suits has made sure that there is one.
Algorithm algorithmOf(const KeyOperation& operation) {
  return valueOrRefuse(operation.algorithm, sw::kConditionsNotSatisfied);
}

// The order of the tests matters. ECDSA goes first, as a curve key has no RSA part to ask for. An
// algorithm without a hash goes next and signs the data as the host supplied it; the two lines
// below dereference the hash and rely on that.
std::optional<Bytes> sign(const KeyObject& key, const Algorithm& algorithm, ByteView hashValue) {
  if (algorithm.scheme == Scheme::kEcdsa) return key.ec().sign(hashValue);
  if (!algorithm.hash) return key.rsa().signPkcs1(hashValue);
  if (algorithm.scheme == Scheme::kPss) return key.rsa().signPss(*algorithm.hash, hashValue);
  return key.rsa().signPkcs1(*algorithm.hash, hashValue);
}

// The login bits of the signing condition are read as a role. If they match no PIN of the card,
// there is no PIN to change and the answer is no.
bool ownerMustChangePin(const State& state, const KeyObject& key) {
  const Role owner = key.rules.conditionFor(Access::kSign, state.model.contactless) & condition::kLoginBits;
  return state.pins.contains(owner) && state.pins.at(owner).mustChange;
}

}  // namespace

Answer prepareSignature(State& state, const Command& command) { return prepare(state, command, Access::kSign); }

Answer putHash(State& state, const Command& command) {
  KeyOperation& operation = prepared(state, Access::kSign);
  const ByteView hashValue = TlvList(command.data).value(kHashTag);
  // A named hash fixes the length exactly: 32 bytes for SHA-256, for example. Without one,
  // anything from 1 to 36 bytes is taken, and too much data gets a different status word than
  // none.
  if (const std::optional<Hash> hash = algorithmOf(operation).hash) {
    require(hashValue.size() == digestSize(*hash), sw::kWrongData);
  } else {
    require(!hashValue.empty(), sw::kWrongData);
    require(hashValue.size() <= kMaxDigestInfoSize, sw::kConditionsNotSatisfied);
  }
  // Kept as a copy, since the signature is computed by a later command. Sending another hash
  // before that replaces this one.
  operation.hashValue = bytesOf(hashValue);
  return {};
}

Answer computeSignature(State& state, const Command& command) {
  require(command.data.empty(), sw::kWrongLength);
  // Spent before the PIN and the hash are checked, so forgetting putHash costs the preparation,
  // and with it the touch.
  const KeyOperation operation = spendPrepared(state, command, Access::kSign);
  const KeyObject& key = state.key(operation.key);
  require(!ownerMustChangePin(state, key), sw::kConditionsNotSatisfied);
  const Bytes hashValue = valueOrRefuse(operation.hashValue, sw::kConditionsNotSatisfied);
  return {valueOrRefuse(sign(key, algorithmOf(operation), hashValue), sw::kWrongData)};
}

Answer prepareDecipherment(State& state, const Command& command) { return prepare(state, command, Access::kDecipher); }

// The first byte must fit the key: 0x81 before an RSA cryptogram, 0x00 before a point. RSA returns
// the decrypted data; a curve key returns the secret agreed with the host's point, and bytes that
// yield no point on its curve are refused as wrong data. By then the preparation is spent in
// either case.
Answer decipher(State& state, const Command& command) {
  const KeyOperation operation = spendPrepared(state, command, Access::kDecipher);
  const KeyObject& key = state.key(operation.key);
  Cursor data(command.data);
  require(data.byte() == (key.isRsa() ? kCryptogramFollows : kPointFollows), sw::kWrongData);
  if (key.isRsa()) return {algorithmOf(operation).decrypt(key.rsa(), data.rest())};
  return {key.ec().agree(valueOrRefuse(EcKey::fromPoint(key.kind().bits, data.rest()), sw::kWrongData))};
}

}  // namespace sim::md
