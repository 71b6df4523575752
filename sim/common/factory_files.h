// File contents that a new card has, whatever its kind.
#pragma once

#include "sim/common/bytes.h"

namespace sim {

// "cardcf": all counters at zero.
inline Bytes factoryCardCache() { return Bytes(6); }

// "cardapps": one application, with its name filled up to eight bytes.
inline Bytes factoryCardApps() { return paddedTo(bytesOf("mscp"), 8); }

// "msroots": a PKCS#7 SignedData without certificates.
inline Bytes factoryRootCertificates() {
  return fromHex("3025 0609 2A864886F70D010702 A018 3016 020101 3100 300B 0609 2A864886F70D010701 A000 3100");
}

}  // namespace sim
