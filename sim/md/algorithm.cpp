#include "sim/md/algorithm.h"

#include "sim/common/status.h"

namespace sim::md {
namespace {

constexpr uint8_t kDigestInfoSignatureReference = 0x02;
constexpr uint8_t kPkcs1DecryptionReference = 0x1A;

Hash hashOf(uint8_t reference) {
  switch (reference >> 4) {
    case 1: return Hash::kSha1;
    case 4: return Hash::kSha256;
    case 5: return Hash::kSha384;
    case 6: return Hash::kSha512;
    default: throw Refusal(sw::kWrongData);
  }
}

}  // namespace

Algorithm Algorithm::fromReference(uint8_t reference) {
  using enum Scheme;
  const Scheme scheme{static_cast<uint8_t>(reference & 0x0F)};
  if (reference == kDigestInfoSignatureReference || reference == kPkcs1DecryptionReference)
    return {scheme, std::nullopt};
  require(scheme == kPkcs1Signature || scheme == kEcdsa || scheme == kPss || scheme == kOaep, sw::kWrongData);
  return {scheme, hashOf(reference)};
}

Bytes Algorithm::decrypt(const RsaKey& key, ByteView cryptogram) const {
  require(!isSignature(), sw::kWrongData);
  return valueOrRefuse(hash ? key.decryptOaep(*hash, cryptogram) : key.decryptPkcs1(cryptogram), sw::kWrongData);
}

}  // namespace sim::md
