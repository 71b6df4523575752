// The methods about key containers and session keys.
#include "sim/common/bytes.h"
#include "sim/net/injection.h"
#include "sim/net/methods.h"

namespace sim::net {
namespace {

constexpr uint8_t kRoleProperty = 0x01;
constexpr uint8_t kGeneratedProperty = 0x80;

constexpr uint8_t kBlockLengthProperty = 1;
constexpr uint8_t kChainingModeProperty = 2;
constexpr uint8_t kIvProperty = 3;
constexpr uint8_t kCbc = 1;

constexpr uint8_t kPaddedRecord = 1;

Result queryKeySizes(Service& service, const Arguments& /*arguments*/) {
  const Model& model = service.model;
  // The largest size is given twice, as the second and the last of the four numbers.
  return integers({model.minRsaBits, model.maxRsaBits, kKeyBitsStep, model.maxRsaBits});
}

// index, import, key spec, bits, key material
Result createContainer(Service& service, const Arguments& arguments) {
  const uint8_t index = arguments.byte(0);
  const KeySpec spec{arguments.byte(2)};
  const auto bits = static_cast<size_t>(arguments.integer(3));
  if (arguments.flag(1)) {
    const RsaKey key = keyFromMaterial(arguments.bytes(4), Material::kShort);
    // Both sides are in bits: short material of 452 bytes has halves of 64 bytes, so its modulus
    // takes 128 bytes and the host has to ask for 1024.
    demand(bits == key.size() * 8, kBadArgument, "key size differs from the material's");
    service.importKeyPair(index, spec, key);
  } else {
    // A null array and an empty one both count as no material.
    demand(arguments.array(4).value_or(Bytes{}).empty(), kBadArgument, "material for a generated key");
    service.generateKeyPair(index, spec, bits);
  }
  return {};
}

Result deleteContainer(Service& service, const Arguments& arguments) {
  // Checked before erase, so a caller without the right is refused whether or not the container is
  // in use.
  service.requireKeyManager();
  service.storage.containers.erase(arguments.byte(0));
  return {};
}

Result getContainer(Service& service, const Arguments& arguments) {
  return service.storage.containers.publicRecord(arguments.byte(0));
}

Result getContainerProperty(Service& service, const Arguments& arguments) {
  const Containers& containers = service.storage.containers;
  if (arguments.byte(1) == kGeneratedProperty) return containers.generatedFlags(arguments.byte(0));
  demand(arguments.byte(1) == kRoleProperty, kBadArgument, "no such property");
  // The role goes out as its bit, the form that setContainerProperty turns back through roleOf.
  return Bytes{bitOf(containers.role(arguments.byte(0)))};
}

// index, property, value, flags
Result setContainerProperty(Service& service, const Arguments& arguments) {
  // The length is checked here because the value's first byte is read below. Which roles may own
  // keys is left to setRole, which refuses the admin.
  demand(arguments.byte(1) == kRoleProperty && arguments.bytes(2).size() == 1, kBadArgument, "bad property");
  service.requireKeyManager();
  service.storage.containers.setRole(arguments.byte(0), roleOf(arguments.bytes(2)[0]));
  return {};
}

// index, key spec, block
Result privateKeyDecrypt(Service& service, const Arguments& arguments) {
  const Containers& containers = service.storage.containers;
  // The container's one role guards both of its keys. An empty container is refused by role
  // itself, before any login is looked at.
  service.roles.requireAny(bitOf(containers.role(arguments.byte(0))));
  // No padding is removed, so the host gets the whole block as the key operation leaves it. The
  // block has to be as long as the key, 128 bytes for 1024 bits.
  return containers.decrypt(arguments.byte(0), KeySpec{arguments.byte(1)}, Padding::kNone, arguments.bytes(2));
}

// index, padding information, key type, wrapped key, padding. Without a wrapped key it opens the shared key. No login
// is needed, since the key may be the way by which the PIN arrives.
Result importSessionKey(Service& service, const Arguments& arguments) {
  demand(!arguments.array(1), kBadArgument, "padding information not supported");
  const KeyType type{arguments.byte(2)};
  if (!arguments.array(3)) return service.sessionKeys.openShared(type);
  // A session key is unwrapped with the exchange key, never the signature key. The padding byte
  // has to be 1, 2 or 8, or decrypt throws; for the shared key it is not read at all.
  const Bytes key = service.storage.containers.decrypt(arguments.byte(0), KeySpec::kExchange,
                                                       Padding{arguments.byte(4)}, arguments.bytes(3));
  return service.sessionKeys.open(type, key);
}

// handle, property, flags
Result getKeyProperty(Service& service, const Arguments& arguments) {
  demand(arguments.byte(1) == kBlockLengthProperty, kBadArgument, "no such property");
  return littleEndian(blockSize(service.sessionKeys.at(arguments.byte(0)).cipher), sizeof(uint32_t));
}

// handle, property, value, flags
Result setKeyProperty(Service& service, const Arguments& arguments) {
  // Taken by reference, so that the new IV reaches the key held by the service and not a copy.
  SessionKey& key = service.sessionKeys.at(arguments.byte(0));
  const Bytes& value = arguments.bytes(2);
  if (arguments.byte(1) == kIvProperty) {
    // The IV already in place sets the length, so a new one cannot change its size.
    demand(value.size() == key.iv.size(), kBadArgument, "bad IV length");
    key.iv = value;
  } else {
    // CBC is accepted without storing anything, since no other mode can be chosen.
    demand(arguments.byte(1) == kChainingModeProperty && value == Bytes{kCbc}, kBadArgument, "bad property");
  }
  return {};
}

// handle, function, enciphered record, flags
Result processEncryptedData(Service& service, const Arguments& arguments) {
  demand(arguments.byte(3) == kPaddedRecord, kBadArgument, "bad flags");
  // The record is deciphered before the function number is looked at, so a bad handle is reported
  // ahead of an unknown function.
  const Bytes record = service.sessionKeys.at(arguments.byte(0)).decipher(arguments.bytes(2));
  return runSecureFunction(service, arguments.byte(1), record);
}

Result destroySessionKey(Service& service, const Arguments& arguments) {
  service.sessionKeys.close(arguments.byte(0));
  return {};
}

}  // namespace

std::vector<Method> keyMethods() {
  using enum Type;
  // The type lists follow the indexes by which the methods read their arguments. For
  // processEncData, byte(0) is the handle, byte(1) the function, bytes(2) the record and byte(3)
  // the flags, so moving an entry means changing the method as well.
  return {
      {0x5EE4, "queryKeySizes", queryKeySizes},
      {0x0234, "createCAPIContainer", createContainer, {kByte, kBool, kByte, kInt, kArray}},
      {0xF152, "deleteCAPIContainer", deleteContainer, {kByte}},
      {0x9B2E, "getCAPIContainer", getContainer, {kByte}},
      {0x279C, "getContainerProperty", getContainerProperty, {kByte, kByte, kByte}},
      {0x98D1, "setContainerProperty", setContainerProperty, {kByte, kByte, kArray, kByte}},
      {0x6144, "privateKeyDecrypt", privateKeyDecrypt, {kByte, kByte, kArray}},
      {0x808C, "importSessionKey", importSessionKey, {kByte, kArray, kByte, kArray, kByte}, 7},
      {0xC9AF, "getKeyProperty", getKeyProperty, {kByte, kByte, kByte}, 7},
      {0x7DF3, "setKeyProperty", setKeyProperty, {kByte, kByte, kArray, kByte}, 7},
      {0xF7E0, "processEncData", processEncryptedData, {kByte, kByte, kArray, kByte}, 7},
      {0xA148, "destroySessionKey", destroySessionKey, {kByte}, 7},
  };
}

}  // namespace sim::net
