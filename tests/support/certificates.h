// Certificates for the card, made by libcrypto, and their enrolment as Windows does it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sim/provider/provider.h"

namespace support {

// Debian's ca-certificates.
const std::vector<sim::Bytes>& realAuthorities();

struct CertificateOptions {
  std::vector<std::pair<std::string, std::string>> subject{{"CN", "Ann"}};
  std::map<std::string, std::string> extensions{};  // as in a configuration file: {"keyUsage", "digitalSignature"}
  long serial = 0x0AFF;
  time_t notBefore = 1700000000;  // 2023-11-14; it is valid for 365 days
  long version = 3;
};

inline const CertificateOptions kForLogon{.extensions = {{"extendedKeyUsage", "msSmartcardLogin"}}};

// Its issuer is "CN=Issuer".
sim::Bytes certify(EVP_PKEY* key, const CertificateOptions& options = {});

// A PKCS#7 bundle, and back.
sim::Bytes bundleOf(const std::vector<sim::Bytes>& certificates);
std::vector<sim::Bytes> certificatesIn(sim::ByteView bundle);

// The base provider's compressed form, and back. Bytes without its marker come back as they are.
sim::Bytes packed(sim::ByteView plain);
sim::Bytes unpacked(sim::ByteView stored);

// "mscp/ksc03" or "mscp/kxc03".
std::string certificatePath(sim::KeySlot key);

// Gives the container a valid record in "cmapfile", for a key of that size.
void nameContainer(sim::Provider& provider, sim::KeySlot key, DWORD bits, const std::string& name);

// Generates a key, names its container, stores a certificate for it and raises the counters of "cardcf". Gives the
// certificate, and throws when the library refuses a step. The user is logged in.
sim::Bytes enrol(sim::Provider& provider, sim::KeySlot key, DWORD bits, const std::string& name,
                 const CertificateOptions& options = {});

}  // namespace support
