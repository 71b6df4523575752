// Key objects: creating, filling, describing and deleting them.

#include <utility>

#include "sim/common/bytes.h"
#include "sim/common/tlv.h"
#include "sim/md/commands.h"
#include "sim/md/protocol.h"

namespace sim::md {
namespace {

constexpr Tag kKeyTag = 0xB6;
constexpr Tag kPublicReferenceTag = 0x83;
constexpr Tag kPrivateReferenceTag = 0x84;
constexpr Tag kRsaBitsTag = 0xDF25;
constexpr Tag kUsageTag = 0xDF26;
constexpr Tag kTouchTag = 0xDF33;
constexpr Tag kCurveBitsTag = 0xDF34;
constexpr Tag kGeneratedTag = 0xDF3B;

constexpr std::string_view kPublicExponent = "01 00 01";

// The key is named by one byte inside the 0xB6 template. With the private reference tag, the data
// B6 03 84 01 10 names key 0x10; getKeyData and loads of public components look under 0x83
// instead.
KeyId namedKey(const TlvList& objects, Tag referenceTag) { return objects.inside(kKeyTag).byte(referenceTag); }

// An RSA size decides the algorithm, even when a curve size is there too. Nothing is checked here:
// usage and size go as they came into the kind, and isSupported judges them in createKey.
KeyKind parseKind(const TlvList& objects) {
  const KeyUsage usage{objects.byte(kUsageTag)};
  if (objects.has(kRsaBitsTag)) return {KeyAlgorithm::kRsa, objects.word(kRsaBitsTag), usage};
  return {KeyAlgorithm::kEllipticCurve, objects.word(kCurveBitsTag), usage};
}

// Every check comes before the emplace, so a refused creation leaves the key map as it was. The
// new object is empty; its components follow through loadComponent, or generateKeyPair fills it.
void createKey(State& state, const Command& command, const TlvList& objects) {
  require(!state.model.isStaticProfile(), sw::kSecurityNotSatisfied);
  state.requireCondition(command, condition::kUserOrAdmin | condition::kSecureMessaging);
  const KeyId id = namedKey(objects, kPrivateReferenceTag);
  const bool needsTouch = objects.has(kTouchTag) && objects.byte(kTouchTag) == kTrue;
  KeyObject key(parseKind(objects), AccessRules::parse(objects), needsTouch);
  require(id >= kFirstKeyId && isSupported(state.model, key.kind()), sw::kWrongData);
  // On a duplicate id, emplace would keep the old object without a word, so the host has to be
  // told here.
  require(!state.keys.contains(id), sw::kAlreadyExists);
  // The footprint follows from the kind alone, so room for the complete key is asked for before
  // any component arrives.
  state.requireMemory(key.footprint());
  state.keys.emplace(id, std::move(key));
}

// One command brings one component, so a complete RSA key takes seven: five private numbers, the
// modulus and the exponent. The template also decides under which tag the key is named.
void loadComponent(State& state, const Command& command, const TlvList& objects, Tag keyTemplate) {
  state.requireSecureMessaging(command);
  KeyObject& key =
      state.key(namedKey(objects, keyTemplate == kPublicKeyTag ? kPublicReferenceTag : kPrivateReferenceTag));
  state.requireAccess(command, key.rules, Access::kLoadKey);
  const TlvList components = objects.inside(keyTemplate);
  // Also guards the calls of front() below, which need a list that is not empty.
  require(components.objects().size() == 1, sw::kWrongData);
  key.load(keyTemplate, components.objects().front().tag, components.objects().front().value);
}

// The rules in force decide whether they may be replaced, by the same right as loading a key. The
// new ones take over as a whole, and the key itself stays.
void changeKeyRules(State& state, const Command& command, const TlvList& objects) {
  require(state.model.isPlus(), sw::kFunctionUnsupported);
  KeyObject& key = state.key(namedKey(objects, kPrivateReferenceTag));
  state.requireAccess(command, key.rules, Access::kLoadKey);
  key.rules = AccessRules::parse(objects);
}

Bytes publicKey(const KeyObject& key, const TlvList& wanted) {
  if (wanted.has(kModulusTag)) return tlv(kModulusTag, key.rsa().parts().modulus);
  require(wanted.has(kPointTag), sw::kReferenceNotFound);
  return tlv(kPointTag, key.ec().point());
}

}  // namespace

// One instruction does four jobs, told apart by the tags present. The order counts: a usage tag
// means creation whatever else is there, and data with none of the three tags is taken as new
// access rules.
Answer putKeyData(State& state, const Command& command) {
  const TlvList objects(command.data);
  if (objects.has(kUsageTag)) {
    createKey(state, command, objects);
  } else if (objects.has(kPrivateKeyTag)) {
    loadComponent(state, command, objects, kPrivateKeyTag);
  } else if (objects.has(kPublicKeyTag)) {
    loadComponent(state, command, objects, kPublicKeyTag);
  } else {
    changeKeyRules(state, command, objects);
  }
  return {};
}

Answer getKeyData(State& state, const Command& command) {
  const TlvList wanted(command.data);
  const KeyObject& key = state.key(namedKey(wanted, kPublicReferenceTag));
  state.requireAccess(command, key.rules, Access::kReadPublicKey);
  if (wanted.has(kPublicKeyTag)) return {tlv(kPublicKeyTag, publicKey(key, wanted.inside(kPublicKeyTag)))};

  require(state.model.version.major >= 4, sw::kReferenceNotFound);
  if (wanted.has(kTouchTag)) return {tlvByte(kTouchTag, cardBoolean(key.needsTouch))};
  require(wanted.has(kGeneratedTag), sw::kReferenceNotFound);
  return {tlvByte(kGeneratedTag, cardBoolean(key.wasGenerated()))};
}

Answer generateKeyPair(State& state, const Command& command) {
  KeyObject& key = state.key(command.p2);
  state.requireAccess(command, key.rules, Access::kGenerateKey);
  // The data must match byte for byte. For RSA that is 7F 49 05 82 03 01 00 01, so no other
  // exponent can be asked for; for a curve it is nothing at all.
  const Bytes expected = key.isRsa() ? tlv(kPublicKeyTag, tlv(kPublicExponentTag, fromHex(kPublicExponent))) : Bytes();
  require(command.data == expected, sw::kWrongData);
  key.generate();
  return {};
}

Answer deleteKey(State& state, const Command& command) {
  const KeyId id = namedKey(TlvList(command.data), kPrivateReferenceTag);
  state.requireAccess(command, state.key(id).rules, Access::kDelete);
  state.keys.erase(id);
  return {};
}

}  // namespace sim::md
