/*
 * Holds RSA key pairs by container index and key spec, builds keys from imported material and
 * writes out the records a host reads. Work on a container in use goes through inUse, which
 * refuses a bad index or an empty container, and then mostly through halfOf, which picks the
 * exchange or the signature half. A container is in use as long as either half has a key, so store
 * is what brings it into use and erase what ends that.
 */
#include "sim/net/containers.h"

#include <algorithm>

#include "sim/common/bytes.h"
#include "sim/net/exception.h"

namespace sim::net {
namespace {

constexpr uint8_t kExponentTag = 1;
constexpr uint8_t kModulusTag = 2;
constexpr uint8_t kKeySpecTag = 3;
constexpr size_t kModulusUnit = 16;  // the modulus's length counts units of this many bytes

constexpr size_t kExponentSize = 4;
constexpr size_t kHalvesInMaterial = 9;
constexpr size_t kHalvesInShortMaterial = 7;

auto& halfOf(auto& container, KeySpec spec) {
  // Callers cast the key spec from a raw byte of the command, so it can hold values other than 1
  // and 2.
  demand(spec == KeySpec::kExchange || spec == KeySpec::kSignature, kBadArgument, "no such key spec");
  return spec == KeySpec::kExchange ? container.exchange : container.signature;
}

Bytes publicElements(KeySpec spec, const std::optional<KeyPair>& pair) {
  if (!pair) return {};
  const RsaParts parts = pair->key.parts();
  // The exponent takes three bytes unless it needs all four.
  const ByteView exponent = ByteView(parts.publicExponent).subspan(parts.publicExponent.front() == 0 ? 1 : 0);
  // A 1024-bit key with the exponent 00 01 00 01 gives 3 0 spec, then 1 3 01 00 01, then 2 8 and
  // the 128 bytes of modulus: 138 bytes in all.
  return join({Bytes{kKeySpecTag, 0, static_cast<uint8_t>(spec)},
               Bytes{kExponentTag, static_cast<uint8_t>(exponent.size())}, exponent,
               Bytes{kModulusTag, static_cast<uint8_t>(parts.modulus.size() / kModulusUnit)}, parts.modulus});
}

uint8_t generatedFlag(const std::optional<KeyPair>& pair) { return pair && pair->generated ? 1 : 0; }

size_t memoryOf(const std::optional<KeyPair>& pair) {
  return pair ? kHalvesInMaterial * pair->key.size() / 2 + kExponentSize : 0;
}

std::optional<Bytes> decryptWith(const RsaKey& key, Padding padding, ByteView block) {
  switch (padding) {
    case Padding::kNone: return key.privateOperation(block);
    case Padding::kPkcs1: return key.decryptPkcs1(block);
    case Padding::kOaep: return key.decryptOaep(Hash::kSha1, block);
  }
  // Reached when the padding byte matches none of the enumerators. A block that does not decrypt
  // gives an empty optional instead, which decrypt reports as a cryptographic failure.
  throw Exception{kBadArgument, "no such padding"};
}

}  // namespace

RsaKey keyFromMaterial(ByteView material, Material form) {
  const size_t halves = form == Material::kFull ? kHalvesInMaterial : kHalvesInShortMaterial;
  // The division drops the four exponent bytes, being fewer than either count of halves, and the
  // check below catches other lengths. A 1024-bit key has halves of 64 bytes: 9 * 64 + 4 = 580 in
  // full, 7 * 64 + 4 = 452 in short form.
  const size_t half = material.size() / halves;
  demand(half > 0 && material.size() == halves * half + kExponentSize, kBadArgument, "bad material length");
  Cursor in(material);
  RsaParts parts;
  for (Bytes* part : {&parts.prime1, &parts.prime2, &parts.coefficient, &parts.exponent1, &parts.exponent2}) {
    *part = bytesOf(in.take(half));
  }
  if (form == Material::kFull) parts.privateExponent = bytesOf(in.take(2 * half));
  parts.modulus = bytesOf(in.take(2 * half));
  parts.publicExponent = bytesOf(in.rest());
  return valueOrThrow(RsaKey::fromParts(parts), kCryptographicFailure, "the key's numbers do not fit together");
}

void Containers::store(uint8_t index, KeySpec spec, KeyPair pair) {
  demand(index < count(), kBadArgument, "no such container");
  // Replaces a key already in this half; the other half and the role stay as they are.
  halfOf(containers_[index], spec) = std::move(pair);
}

void Containers::erase(uint8_t index) {
  inUse(index);
  // This also puts the role back to kUser, so the next key stored here does not inherit the old
  // one.
  containers_[index] = {};
}

void Containers::setRole(uint8_t index, Role role) {
  inUse(index);
  demand(role >= kUser && role <= kLastRole && role != kAdmin, kBadArgument, "role cannot own keys");
  containers_[index].role = role;
}

const KeyPair* Containers::find(uint8_t index, KeySpec spec) const {
  const std::optional<KeyPair>& half = halfOf(containers_.at(index), spec);
  return half ? &*half : nullptr;
}

Bytes Containers::publicRecord(uint8_t index) const {
  const Container& container = inUse(index);
  return join({publicElements(KeySpec::kExchange, container.exchange),
               publicElements(KeySpec::kSignature, container.signature)});
}

Bytes Containers::generatedFlags(uint8_t index) const {
  const Container& container = inUse(index);
  // The signature flag comes first, the reverse of the order in publicRecord.
  return {generatedFlag(container.signature), generatedFlag(container.exchange)};
}

Bytes Containers::decrypt(uint8_t index, KeySpec spec, Padding padding, ByteView block) const {
  const RsaKey key = valueOrThrow(halfOf(inUse(index), spec), kBadArgument, "no such key").key;
  demand(block.size() == key.size(), kBadArgument, "bad block length");
  return valueOrThrow(decryptWith(key, padding, block), kCryptographicFailure, "bad block");
}

size_t Containers::used() const { return static_cast<size_t>(std::ranges::count_if(containers_, &Container::hasKey)); }

size_t Containers::memoryUsed() const {
  size_t bytes = 0;
  for (const Container& container : containers_) bytes += memoryOf(container.exchange) + memoryOf(container.signature);
  return bytes;
}

const Containers::Container& Containers::inUse(uint8_t index) const {
  // The index is tested first, since the second operand reads the vector unchecked.
  demand(index < count() && containers_[index].hasKey(), kBadArgument, "container not in use");
  return containers_[index];
}

}  // namespace sim::net
