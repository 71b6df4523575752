#include "sim/credentials.h"

#include "sim/common/bytes.h"
#include "sim/common/random.h"
#include "sim/md/host_certificate.h"

namespace sim {
namespace {

constexpr size_t kKeyStoreKeyBits = 2048;
constexpr size_t kSharedKeySize = 24;

ChannelCredentials generateChannel(size_t bits, const Bytes& hostReference) {
  const EcKey issuerKey = EcKey::generate(bits);
  const EcKey hostKey = EcKey::generate(bits);
  return {issuerKey, hostKey, md::issueHostCertificate(issuerKey, {hostReference, hostKey})};
}

}  // namespace

Bytes factoryAdminKey() { return fromHex("3F8A61C25E9B74D0 A2C7E5193B6F8D24 C1A7E3590B8D2F6E"); }

Credentials Credentials::generate() {
  Credentials credentials{.channels = {},
                          .hostReference = randomBytes(md::kHostReferenceSize),
                          .keyStoreKey = RsaKey::generate(kKeyStoreKeyBits),
                          .sharedKey = randomBytes(kSharedKeySize)};
  for (const size_t bits : kCurves) {
    credentials.channels.emplace(bits, generateChannel(bits, credentials.hostReference));
  }
  return credentials;
}

std::vector<Setting> Credentials::settings() const {
  std::vector<Setting> all = {
      {"HostReference", hostReference}, {"KeyStoreKey", keyStoreKey.privateKeyBlob()}, {"SharedKey", sharedKey}};
  for (const auto& [bits, channel] : channels) {
    const std::string curve = "P" + std::to_string(bits);
    all.push_back({"IssuerKey" + curve, join({channel.issuerKey.x(), channel.issuerKey.y()})});
    all.push_back({"HostCertificate" + curve, channel.hostCertificate});
    all.push_back({"HostKey" + curve, join({channel.hostKey.x(), channel.hostKey.y(), channel.hostKey.scalar()})});
  }
  return all;
}

}  // namespace sim
