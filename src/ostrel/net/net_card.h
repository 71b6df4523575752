// The calls to a .NET card's service that concern the card as a whole. Here and in the files beside this one, a failure
// of the exchange is returned as it is, and an answer without the expected data gives kErrNoAnswerData.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// Sets version and appVersion.
Status osrnet_getVersion(TOKEN_CONTEXT& token);

// From version 7 on, the service has policies and a must-change flag; 7.2 lets the host set that flag and try limits.
inline bool isNetService7(const TOKEN_CONTEXT& token) { return token.osr.isNet && token.osr.appVersion.major == 7; }
inline bool isNetService72(const TOKEN_CONTEXT& token) {
  return isNetService7(token) && token.osr.appVersion.minor == 2;
}

Status osrnet_getFreeMemory(TOKEN_CONTEXT& token, int32_t& bytes);
Status osrnet_queryFreeSpace(TOKEN_CONTEXT& token, FreeSpace& space);
Status osrnet_forceGarbageCollection(TOKEN_CONTEXT& token);

// Card properties. Those of a role take it as their flags.
inline constexpr uint8_t kNetPropReadOnly = 0x03;
inline constexpr uint8_t kNetPropPinInfo = 0x07;
inline constexpr uint8_t kNetPropPinPolicy = 0x80;      // version 7 alone
inline constexpr uint8_t kNetPropMustChangePin = 0xFA;  // likewise; 0 once the PIN is initialised

enum class Caching : bool { kOff, kOn };
CacheKey osrnet_cardPropertyKey(uint8_t property, uint8_t flags);

// kErrNotFound when the card refuses.
Status osrnet_getCardProperty(TOKEN_CONTEXT& token, uint8_t property, uint8_t flags, Caching caching, Buffer& value);
// The value, padded with zeros. CKR_BUFFER_TOO_SMALL when it does not fit.
Status osrnet_getCardProperty(TOKEN_CONTEXT& token, uint8_t property, uint8_t flags, Caching caching, MutableBytes out);
Status osrnet_setCardProperty(TOKEN_CONTEXT& token, uint8_t property, uint8_t flags, ByteView value,
                              Caching caching = Caching::kOn);

}  // namespace vornik
