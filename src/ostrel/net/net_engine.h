// The operations that osrNetEngine does not share with the MD engine.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// Starts the card's state afresh, and asks for the version of its service.
Status osrnet_init(TOKEN_CONTEXT& token);
Status osrnet_final(TOKEN_CONTEXT& token);

// Padded with zeros. A card without the file leaves `marker` as it is.
Status osrnet_getMarker(TOKEN_CONTEXT& token, CardMarker& marker);

// kUnknownMemory when it is not known.
Status osrnet_getTotalMemory(TOKEN_CONTEXT& token, int32_t& bytes);
Status osrnet_getAvailableMemory(TOKEN_CONTEXT& token, int32_t& bytes);

Status osrnet_getModelName(TOKEN_CONTEXT& token, PathString& model);
// From the host's generator.
Status osrnet_getRandom(TOKEN_CONTEXT& token, MutableBytes out);

}  // namespace vornik
