// Secure key injection: requests that a server has enciphered under a session key.
#pragma once

#include "sim/card.h"
#include "sim/net/service.h"

namespace sim::net {

// Carries out one deciphered request. A login or a PIN change answers the tries left as a little-endian word, the
// import of a key pair nothing.
Bytes runSecureFunction(Service& service, uint8_t function, ByteView record);

}  // namespace sim::net
