// The certificate with which a host introduces itself to an MD card. The library passes it on unread, so only its
// length is given; inside stand the host's reference, its public point, zeros, and the issuer's signature on all that.
#pragma once

#include <cstddef>
#include <optional>

#include "sim/card.h"
#include "sim/common/ec.h"

namespace sim::md {

inline constexpr size_t kHostReferenceSize = 8;

struct HostIdentity {
  Bytes reference;
  EcKey key;
};

Bytes issueHostCertificate(const EcKey& issuerKey, const HostIdentity& host);

// None unless this issuer signed the certificate.
std::optional<HostIdentity> openHostCertificate(const EcKey& issuerKey, ByteView certificate);

}  // namespace sim::md
