// The keys of a card with the static profile. Such a card makes and deletes no key objects: it lends the ones that it
// was personalised with to its containers.
#pragma once

#include <optional>

#include "ostrel/objects/container_records.h"
#include "pkcs11/token/token.h"

namespace vornik {

using STATIC_KEYS_INFO = Vector<STATIC_KEY_INFO>;

Status osr_getStaticKeyInfo(TOKEN_CONTEXT& token, STATIC_KEYS_INFO& keys);
Status osr_setStaticKeyInfo(TOKEN_CONTEXT& token, const STATIC_KEYS_INFO& keys);

// What is left out matches every key: {.keySpec = kSpecNone, .isEc = true, .keySize = 256}.
struct StaticKeyFilter {
  std::optional<KeySpec> keySpec = {};
  std::optional<uint8_t> keyId = {};
  std::optional<size_t> container = {};
  std::optional<bool> isEc = {};
  std::optional<KeyUsage> keyUsage = {};  // for the platform's test tool, a key that can do more matches too
  std::optional<size_t> keySize = {};
  std::optional<ROLES> roleId = {};
};

// The first match: null, and kErrNotFound, when there is none.
const STATIC_KEY_INFO* osr_filterStaticKeyBy(const STATIC_KEYS_INFO& keys, const StaticKeyFilter& filter);
Status osr_getStaticKeyBy(TOKEN_CONTEXT& token, const StaticKeyFilter& filter, STATIC_KEY_INFO& key);

// Lends the key with that id to a container.
Status osr_updateStaticKeyId(TOKEN_CONTEXT& token, size_t containerIndex, KeySpec keySpec, uint8_t keyId);
// Takes back the container's key of that spec, or with kSpecAny all its keys.
Status osr_delStaticKeyInfo(TOKEN_CONTEXT& token, size_t containerIndex, KeySpec keySpec);

// How many keys of each kind the card has, free or not.
struct StaticReserve {
  uint32_t rsa1024 = 0;
  uint32_t rsa2048 = 0;
  uint32_t rsa2048CC = 0;  // for signatures only
  uint32_t ecc256 = 0;
};

Status osr_getStaticReserved(TOKEN_CONTEXT& token, StaticReserve& reserve);

}  // namespace vornik
