// Key blobs for the library, and libcrypto's judgement of what it does with keys.
#pragma once

#include <gtest/gtest.h>

#include "sim/common/ec.h"
#include "sim/common/rsa.h"
#include "sim/provider/provider.h"

namespace support {

constexpr bool isRsaSpec(DWORD keySpec) { return keySpec == AT_KEYEXCHANGE || keySpec == AT_SIGNATURE; }
constexpr DWORD ecdsaSpec(size_t bits) {
  return bits == 256 ? AT_ECDSA_P256 : bits == 384 ? AT_ECDSA_P384 : AT_ECDSA_P521;
}
constexpr DWORD ecdhSpec(size_t bits) { return ecdsaSpec(bits) - AT_ECDSA_P256 + AT_ECDHE_P256; }

// As CryptoAPI (RSA) and CNG (elliptic curves) export a key for that use.
sim::Bytes privateBlob(const sim::RsaKey& key, DWORD keySpec);
sim::Bytes publicBlob(const sim::RsaKey& key, DWORD keySpec);
sim::Bytes privateBlob(const sim::EcKey& key, DWORD keySpec);
sim::Bytes publicBlob(const sim::EcKey& key, DWORD keySpec);

// The key in a blob of CardGetContainerInfo. Throws for a blob that is malformed.
class PublicKey {
 public:
  explicit PublicKey(sim::ByteView blob);
  PublicKey(sim::Provider& provider, sim::KeySlot key) : PublicKey(*provider.publicKey(key)) {}

  size_t bits() const;
  EVP_PKEY* get() const { return curveKey_ ? curveKey_->get() : rsaKey_.get(); }
  const sim::EcKey& onCurve() const { return curveKey_.value(); }

  // PKCS#1 v1.5 or ECDSA, as the key is.
  bool verifies(sim::Hash hash, sim::ByteView digest, sim::ByteView signature) const;
  // The salt must be as long as the hash.
  bool verifiesPss(sim::Hash hash, sim::ByteView digest, sim::ByteView signature) const;

  // `padding` is a CARD_PADDING value, and the hash serves OAEP. Without padding, this also opens a signature.
  sim::Bytes encrypt(sim::ByteView plain, DWORD padding = CARD_PADDING_PKCS1,
                     sim::Hash hash = sim::Hash::kSha256) const;

 private:
  bool verifiesRsa(int padding, sim::Hash hash, sim::ByteView digest, sim::ByteView signature) const;

  sim::libcrypto::Key rsaKey_;
  std::optional<sim::EcKey> curveKey_;
};

// Whether the key signs a fresh digest so that the container's public key verifies it.
testing::AssertionResult signsWith(sim::Provider& provider, sim::KeySlot key, sim::Hash hash = sim::Hash::kSha256);

// CardConstructDHAgreement with the peer's public key. The value is the index of the agreement.
sim::Result<BYTE> agree(sim::Provider& provider, BYTE container, const sim::EcKey& peer);

struct KdfBuffer {
  ULONG type;
  sim::Bytes value;
};
// The KDF_HASH_ALGORITHM buffer for a name such as BCRYPT_SHA256_ALGORITHM.
KdfBuffer kdfHash(std::wstring_view name);

// CardDeriveKey, with the record that the base provider fills unless `version` says otherwise. A size query gives
// that many zeros.
sim::Result<sim::Bytes> deriveKey(sim::Provider& provider, BYTE agreement, std::wstring kdf,
                                  std::vector<KdfBuffer> buffers = {}, DWORD flags = 0,
                                  DWORD version = CARD_DERIVE_KEY_CURRENT_VERSION);

}  // namespace support
