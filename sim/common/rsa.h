// RSA key pairs and what a card does with them.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "sim/card.h"
#include "sim/common/hash.h"
#include "sim/common/libcrypto.h"

namespace sim {

// The numbers of a key pair, big-endian.
struct RsaParts {
  Bytes modulus = {};
  Bytes publicExponent = {};
  Bytes privateExponent = {};
  Bytes prime1 = {};
  Bytes prime2 = {};
  Bytes exponent1 = {};
  Bytes exponent2 = {};
  Bytes coefficient = {};
};

class RsaKey {
 public:
  // A key with the exponent 65537 that this process has not seen yet. Keys share their primes, which makes them
  // cheap, and worthless outside a simulation.
  static RsaKey generate(size_t bits);

  // None unless the numbers fit together. The private exponent is not looked at.
  static std::optional<RsaKey> fromParts(const RsaParts& parts);
  // An RSA private key in PEM, without a pass phrase; none for anything else.
  static std::optional<RsaKey> fromPem(ByteView pem);
  Bytes toPem() const;

  size_t bits() const;
  size_t size() const { return (bits() + 7) / 8; }
  EVP_PKEY* get() const { return key_.get(); }

  // The modulus and the private exponent take size() bytes, the public exponent four, the others half of size().
  RsaParts parts() const;

  // The key pair as a CryptoAPI PRIVATEKEYBLOB for key exchange.
  Bytes privateKeyBlob() const;

  // Each of these gives none for an input that the key or the padding does not admit.
  std::optional<Bytes> privateOperation(ByteView block) const;
  std::optional<Bytes> signPkcs1(ByteView digestInfo) const;
  std::optional<Bytes> signPkcs1(Hash hash, ByteView hashValue) const;
  std::optional<Bytes> signPss(Hash hash, ByteView hashValue) const;  // the salt is as long as the hash
  std::optional<Bytes> decryptPkcs1(ByteView cryptogram) const;
  std::optional<Bytes> decryptOaep(Hash hash, ByteView cryptogram) const;

 private:
  explicit RsaKey(libcrypto::Key key) : key_(std::move(key)) {}

  std::optional<Bytes> sign(int padding, std::optional<Hash> hash, ByteView input) const;
  std::optional<Bytes> decrypt(int padding, std::optional<Hash> hash, ByteView input) const;

  libcrypto::Key key_;
};

}  // namespace sim
