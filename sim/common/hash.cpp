#include "sim/common/hash.h"

#include "sim/common/libcrypto.h"

namespace sim {

Bytes digest(Hash hash, ByteView message) {
  Bytes value(digestSize(hash));
  libcrypto::check(EVP_Digest(message.data(), message.size(), value.data(), nullptr, digestMethod(hash), nullptr) > 0);
  return value;
}

size_t digestSize(Hash hash) { return static_cast<size_t>(EVP_MD_get_size(digestMethod(hash))); }

const EVP_MD* digestMethod(Hash hash) {
  switch (hash) {
    case Hash::kSha1: return EVP_sha1();
    case Hash::kSha256: return EVP_sha256();
    case Hash::kSha384: return EVP_sha384();
    case Hash::kSha512: return EVP_sha512();
  }
  return nullptr;
}

}  // namespace sim
