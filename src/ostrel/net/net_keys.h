// The calls to a .NET card's service that concern key containers and session keys.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

inline constexpr uint8_t kNetMaxContainers = 15;

// In bits.
struct NetKeySizes {
  uint32_t minimum = 0;
  uint32_t maximum = 0;
  uint32_t increment = 0;
  uint32_t preferred = 0;
};
Status osrnet_queryKeySizes(TOKEN_CONTEXT& token, NetKeySizes& sizes);

// The record of a container's public keys. kErrNotFound when the card refuses, as it does for an empty container.
Status osrnet_getCAPIContainer(TOKEN_CONTEXT& token, uint8_t index, Buffer& record);
// With `import`, `key` is a full key pair (key_material.h), which the card is sent without its private exponent.
// Without, the card generates the key, and the call carries a missing array.
Status osrnet_createCAPIContainer(TOKEN_CONTEXT& token, uint8_t index, bool import, uint8_t keySpec, size_t bits,
                                  ByteView key);
Status osrnet_deleteCAPIContainer(TOKEN_CONTEXT& token, uint8_t index);

inline constexpr uint8_t kNetContainerPropRole = 0x01;
inline constexpr uint8_t kNetContainerPropType = 0x80;

// kErrNotFound when the card refuses.
Status osrnet_getContainerProperty(TOKEN_CONTEXT& token, uint8_t index, uint8_t property, Buffer& value);
// Sets kNetContainerPropRole.
Status osrnet_setContainerProperty(TOKEN_CONTEXT& token, uint8_t index, ROLES role);

// The raw private-key operation.
Status osrnet_realPrivateKeyDecrypt(TOKEN_CONTEXT& token, uint8_t index, uint8_t keySpec, ByteView in, Buffer& out);

// Bytes without a pointer travel as a missing array: `wrappedKey` for the shared key, and `value`.
Status osrnet_importSessionKey(TOKEN_CONTEXT& token, uint8_t index, uint8_t keyType, ByteView wrappedKey, uint8_t flags,
                               uint8_t& key);
Status osrnet_destroySessionKey(TOKEN_CONTEXT& token, uint8_t key);
// CKR_BUFFER_TOO_SMALL, with the `length` needed.
Status osrnet_getKeyProperty(TOKEN_CONTEXT& token, uint8_t key, uint8_t flags, MutableBytes out, size_t& length);
Status osrnet_setKeyProperty(TOKEN_CONTEXT& token, uint8_t key, uint8_t property, ByteView value, uint8_t flags);
// The `data` of a key pair's import begins with a clear header, which is not sent and whose first byte names the
// container. kErrInvalidArgument when it lacks that.
Status osrnet_processEncData(TOKEN_CONTEXT& token, uint8_t key, uint8_t function, ByteView data, uint8_t flags,
                             Buffer& result);

}  // namespace vornik
