// What the client service does for a token: it remembers the serial and the marker last seen in each reader, and shows
// tray balloons. kErrNoService when it does not run, or the token is not on a PC/SC slot.
#pragma once

#include "pkcs11/cache/card_identity.h"

namespace vornik {

struct TOKEN_CONTEXT;

// Null makes the service forget the value.
Status getCachedSN(TOKEN_CONTEXT& token, CardSerial& serial);
Status setCachedSN(TOKEN_CONTEXT& token, const CardSerial* serial);
// Without the service, the token's own marker is the answer for as long as it is asked for every 2.5 seconds. That
// answer sets the token's markerUnconfirmed.
Status getCachedMarker(TOKEN_CONTEXT& token, CardMarker& marker);
Status setCachedMarker(TOKEN_CONTEXT& token, const CardMarker* marker);

Status setBalloonNotification(int32_t title, const CardSerial& serial);
Status clearBalloonNotification(const CardSerial& serial);

}  // namespace vornik
