// The key containers, each with room for an RSA signature key and an RSA exchange key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/common/rsa.h"
#include "sim/inspectable_card.h"

namespace sim::net {

enum class KeySpec : uint8_t { kExchange = 1, kSignature = 2 };
enum class Padding : uint8_t { kNone = 1, kPkcs1 = 2, kOaep = 8 };

struct KeyPair {
  RsaKey key;
  bool generated = false;  // on the card, as opposed to imported
};

// The key of the material that a host imports: both primes, the coefficient, both exponents, the private exponent, the
// modulus and four bytes of public exponent, all big-endian. A container is created from the short form, which lacks
// the private exponent; an injected key comes in the full one.
enum class Material { kFull, kShort };
RsaKey keyFromMaterial(ByteView material, Material form);

// Refusals are thrown. Every operation but `store` and `find` refuses a container that holds no key.
class Containers {
 public:
  explicit Containers(size_t count) : containers_(count) {}

  void store(uint8_t index, KeySpec spec, KeyPair pair);
  void erase(uint8_t index);

  const KeyPair* find(uint8_t index, KeySpec spec) const;  // null for an empty half

  // The role whose login the keys need.
  Role role(uint8_t index) const { return inUse(index).role; }
  void setRole(uint8_t index, Role role);

  // The key spec, public exponent and modulus of each key.
  Bytes publicRecord(uint8_t index) const;
  // Whether the signature key, and whether the exchange key, was generated on the card.
  Bytes generatedFlags(uint8_t index) const;

  Bytes decrypt(uint8_t index, KeySpec spec, Padding padding, ByteView block) const;

  size_t count() const { return containers_.size(); }
  size_t used() const;
  size_t memoryUsed() const;

 private:
  struct Container {
    std::optional<KeyPair> exchange;
    std::optional<KeyPair> signature;
    Role role = kUser;

    bool hasKey() const { return exchange || signature; }
  };

  const Container& inUse(uint8_t index) const;

  std::vector<Container> containers_;
};

}  // namespace sim::net
