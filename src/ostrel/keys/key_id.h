// Which key of the card belongs to a container and key spec, how long it is and which role owns it.
#pragma once

#include <optional>

#include "ostrel/objects/key_spec.h"
#include "pkcs11/token/token.h"

namespace vornik {

struct KEY_SPEC_INFO {
  uint8_t base;  // of the key ids on most MD cards
  KeyUsage usage;
  size_t curveBits;  // 0 for RSA

  bool isEcc() const { return curveBits != 0; }
};

// Nothing for an unknown key spec, and for an RSA key of a size that no card has. A curve's spec implies its size.
std::optional<KEY_SPEC_INFO> osr_keySpecInfo(KeySpec keySpec, size_t bits);

struct CardKey {
  uint8_t keyId = 0;  // the container's index on a .NET card
  KeySpec keySpec = kSpecNone;
  size_t bits = 0;
  bool isEcc = false;
  ROLES role = ROLES_NONE;  // always one role

  // Of the modulus, or of a coordinate.
  size_t byteSize() const { return (bits + 7) / 8; }
  size_t signatureSize() const { return isEcc ? 2 * byteSize() : byteSize(); }
};

// The state that osr_getKeyId demands of the container; another gives CKR_ARGUMENTS_BAD.
enum class ContainerUse { kAny, kUsed, kFree };

// kSpecAny asks for either half, the exchange half first. `bits` is the size of a key that the container does
// not hold yet. kErrNotFound when there is no such key; CKR_DEVICE_MEMORY when a static profile has no free one.
Status osr_getKeyId(TOKEN_CONTEXT& token, ContainerUse use, KeySpec keySpec, size_t containerIndex, CardKey& key,
                    size_t bits = 0);
// The key that an engine handle names, in a container that is in use.
Status keyOfHandle(TOKEN_CONTEXT& token, EngineHandle handle, CardKey& key);

// A key's place on the card, whatever the container's record says.
struct KeyPlace {
  size_t containerIndex = 0;
  KeySpec keySpec = kSpecNone;
  size_t bits = 0;
  ROLES role = ROLES_NONE;  // on a static profile, ROLES_NONE lets any role's key be taken
};

// On a static profile the key is the container's (kErrNotFound), and the role that key's. With `forCreate` it is one
// that is free, or that becomes so when the key now in that place is deleted (CKR_TEMPLATE_INCONSISTENT).
Status osr_getKeyId_md(TOKEN_CONTEXT& token, bool forCreate, const KeyPlace& place, CardKey& key);

}  // namespace vornik
