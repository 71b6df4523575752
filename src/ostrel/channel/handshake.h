// One run of mutual authentication: an ephemeral key agreement, and then, under its keys, a signature from each side
// over both ephemeral points and a challenge of the other side.
#pragma once

#include "ostrel/channel/ecc.h"
#include "ostrel/engine/card_queries.h"
#include "pkcs11/token/token.h"
#include "tool/trace/trace.h"

namespace vornik {

inline constexpr TraceModule kMutualAuthModule{"osr_mutualAuth"};

// Who the card says it is.
struct CardClaim {
  EccKey key;
  CplcData cplc{};
};

// kErrKeyNotTrusted, before any command of the handshake, when nobody vouches for the key.
Status osr_readCardClaim(TOKEN_CONTEXT& token, CardClaim& claim);

// Leaves the channel open, or closed on any failure.
Status osr_openSM_ECC_MAV(TOKEN_CONTEXT& token, const CardClaim& claim);

}  // namespace vornik
