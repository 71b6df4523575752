// An algorithm reference: the hash in its high four bits, the scheme in its low four.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/common/hash.h"
#include "sim/common/rsa.h"

namespace sim::md {

enum class Scheme : uint8_t {
  kPkcs1Signature = 0x2,
  kEcdsa = 0x4,
  kPss = 0x5,
  kPkcs1Decryption = 0xA,
  kOaep = 0xD,
};

struct Algorithm {
  // Refuses a reference that the card does not know.
  static Algorithm fromReference(uint8_t reference);

  bool isSignature() const { return scheme != Scheme::kPkcs1Decryption && scheme != Scheme::kOaep; }

  // Refuses a cryptogram whose padding is wrong.
  Bytes decrypt(const RsaKey& key, ByteView cryptogram) const;

  Scheme scheme;
  std::optional<Hash> hash;  // none where the host brings its own DigestInfo, or where no hash is used
};

}  // namespace sim::md
