#include "sim/md/host_certificate.h"

#include <map>

#include "sim/common/bytes.h"
#include "sim/common/hash.h"

namespace sim::md {
namespace {

size_t certificateSize(size_t bits) {
  static const std::map<size_t, size_t> sizes = {{256, 205}, {384, 267}, {521, 342}};
  return sizes.at(bits);
}

size_t bodySize(size_t bits) { return certificateSize(bits) - 2 * coordinateSize(bits); }

}  // namespace

Bytes issueHostCertificate(const EcKey& issuerKey, const HostIdentity& host) {
  const Bytes body = paddedTo(join({host.reference, host.key.point()}), bodySize(issuerKey.bits()));
  return join({body, issuerKey.sign(digest(Hash::kSha256, body))});
}

std::optional<HostIdentity> openHostCertificate(const EcKey& issuerKey, ByteView certificate) {
  const size_t bits = issuerKey.bits();
  if (certificate.size() != certificateSize(bits)) return std::nullopt;
  const ByteView body = certificate.first(bodySize(bits));
  if (!issuerKey.verifies(digest(Hash::kSha256, body), certificate.subspan(body.size()))) return std::nullopt;

  const auto key = EcKey::fromPoint(bits, body.subspan(kHostReferenceSize, pointSize(bits)));
  if (!key) return std::nullopt;
  return HostIdentity{bytesOf(body.first(kHostReferenceSize)), *key};
}

}  // namespace sim::md
