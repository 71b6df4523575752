// The card's key objects: making and deleting them, and filling them with a key pair.
#pragma once

#include "crypto/curves.h"
#include "ostrel/engine/configuration.h"
#include "ostrel/keys/key_id.h"
#include "tool/pcsc/apdu.h"

namespace vornik {

// Keys are made and overwritten under secure messaging. The caller closes the channel.
Status openChannelForKeys(TOKEN_CONTEXT& token);

// Who may do what with a key of `role`, in compact form. ROLES_NONE leaves its use open to everyone.
using KeySecAttr = ByteArray<8>;
KeySecAttr osr_buildKeySecAttr(const TOKEN_CONTEXT& token, const SmacInfo& smac, ROLES role, bool contactless);
// Appends that for both interfaces, as the objects 8C and 9C.
Status addKeySecAttrs(TOKEN_CONTEXT& token, ROLES role, APDU& apdu);

// An empty object, in place of any older one with that id.
Status osr_createKeyPairObject(TOKEN_CONTEXT& token, const CardKey& key);
// A key that an MD card does not hold counts as deleted. A .NET card loses both keys of the container.
Status osr_deleteKeyPairObject(TOKEN_CONTEXT& token, uint8_t keyId);
// For a static profile, whose objects stay: overwrites the key unless `cacheOnly`.
Status osr_clearKeyPairObject(TOKEN_CONTEXT& token, uint8_t keyId, bool cacheOnly);

Status osr_generateRSAKeyPair(TOKEN_CONTEXT& token, uint8_t keyId, size_t bits, uint32_t publicExponent);
Status osr_generateECCKeyPair(TOKEN_CONTEXT& token, uint8_t keyId, const EC_CURVE_INFO& curve);

// `pair` has the form of key_material.h. The private exponent is not sent.
Status osr_importFullRSAKeyPair(TOKEN_CONTEXT& token, uint8_t keyId, ByteView pair);
// The same with numbers that are all zero.
Status loadEmptyRsaKeyPair(TOKEN_CONTEXT& token, uint8_t keyId, size_t bits, uint32_t publicExponent);
// With an empty `pair`, loads the curve's parameters alone.
Status osr_importECCKeyPair(TOKEN_CONTEXT& token, uint8_t keyId, const EC_CURVE_INFO& curve, ByteView pair);

}  // namespace vornik
