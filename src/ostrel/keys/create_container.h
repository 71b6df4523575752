// Puts a new key into one half of a container, and records it there.
#pragma once

#include "ostrel/keys/key_id.h"

namespace vornik {

enum class KeyOrigin {
  kGenerate = 0,
  kImport = 1,
  kPrepare = 2,  // the key pair follows, enciphered under a session key
};

// `pair` has the form of key_material.h, and is empty unless the key is imported. CKR_KEY_SIZE_RANGE for a size that
// the card cannot generate; CKR_TEMPLATE_INCONSISTENT when a static profile has no such key to give.
Status osr_CreateContainer(TOKEN_CONTEXT& token, const KeyPlace& place, KeyOrigin origin, ByteView pair,
                           uint8_t& keyId);

// Its first two steps, which change nothing on the card: finding the key id and the role that the new key would get,
// and logging that role in where the card wants it.
Status chooseCardKey(TOKEN_CONTEXT& token, const KeyPlace& place, KeyOrigin origin, CardKey& key);
Status loginKeyOwner(TOKEN_CONTEXT& token, const CardKey& key);

}  // namespace vornik
