// A card that is in use, and the things that programs do with one.
#pragma once

#include <vector>

#include "sim/common/rsa.h"
#include "sim/models.h"
#include "sim/provider/provider.h"

namespace support {

inline constexpr DWORD kRsaBits = 2048;
inline constexpr DWORD kCurveBits = 256;
inline constexpr sim::KeySlot kRsaKey{0, AT_KEYEXCHANGE};
inline constexpr sim::KeySlot kAgreementKey{1, AT_ECDHE_P256};
inline constexpr BYTE kFreeContainer = 2;
inline constexpr char kCertificateFile[] = "mscp/kxc00";
inline constexpr char kNoteFile[] = "mscp/note";
inline constexpr char kNewPin[] = "83619472";

// The key in kRsaKey, and the certificate in kCertificateFile.
const sim::RsaKey& rsaKey();
const sim::Bytes& logonCertificate();

// Gives a new card keys, a logon certificate, authorities, a container map and a file. Throws on failure.
void furnish(sim::Provider& provider, const sim::Model& model);

sim::ResultCode logInUser(sim::Provider& provider, const sim::Model& model, bool onPinPad);

// A few calls that belong together. After `furnish` and `logInUser` each succeeds, on the models that it suits.
struct Errand {
  const char* name;
  sim::ResultCode (*run)(sim::Provider&, const sim::Model&);
  bool (*suits)(const sim::Model&) = [](const sim::Model&) { return true; };
  bool changesCard = true;
};

std::vector<Errand> errandsFor(const sim::Model& model);
std::vector<Errand> readingErrandsFor(const sim::Model& model);

}  // namespace support
