#include "tests/support/keys.h"

#include <openssl/core_names.h>
#include <openssl/rsa.h>

#include "sim/common/bytes.h"
#include "sim/common/random.h"
#include "sim/provider/caller_heap.h"

namespace support {
namespace {

using sim::Bytes;
using sim::ByteView;
using sim::libcrypto::check;

Bytes word(uint64_t value) { return sim::littleEndian(value, sizeof(DWORD)); }

Bytes rsaHeader(BYTE type, DWORD keySpec) {
  return sim::join(
      {Bytes{type, CUR_BLOB_VERSION, 0, 0}, word(keySpec == AT_SIGNATURE ? CALG_RSA_SIGN : CALG_RSA_KEYX)});
}

// "ECS1" to "ECS6" for ECDSA and "ECK1" to "ECK6" for ECDH: public and private for each curve in turn.
Bytes eccHeader(size_t bits, DWORD keySpec, bool isPrivate) {
  const auto digit = static_cast<uint8_t>('1' + 2 * (ecdsaSpec(bits) - AT_ECDSA_P256) + (isPrivate ? 1 : 0));
  const uint8_t use = keySpec <= AT_ECDSA_P521 ? 'S' : 'K';
  return sim::join({Bytes{'E', 'C', use, digit}, word(sim::coordinateSize(bits))});
}

void require(bool holds) {
  if (!holds) throw std::invalid_argument("a public key blob is malformed");
}

sim::libcrypto::Key readRsaBlob(ByteView blob) {
  require(blob.size() > sizeof(BLOBHEADER) + sizeof(RSAPUBKEY));
  sim::Cursor in(blob.subspan(sizeof(BLOBHEADER)));
  require(sim::equal(in.take(sizeof(DWORD)), sim::bytesOf("RSA1")));
  const uint64_t bits = sim::fromLittleEndian(in.take(sizeof(DWORD)));
  const auto exponent = sim::libcrypto::toNumber(sim::reversed(in.take(sizeof(DWORD))));
  require(bits == 8 * in.remaining());
  const auto modulus = sim::libcrypto::toNumber(sim::reversed(in.rest()));

  const sim::libcrypto::ParameterBuilder parameters(OSSL_PARAM_BLD_new());
  check(OSSL_PARAM_BLD_push_BN(parameters.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get()) == 1);
  check(OSSL_PARAM_BLD_push_BN(parameters.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get()) == 1);
  return sim::libcrypto::importKey("RSA", parameters, EVP_PKEY_PUBLIC_KEY);
}

std::optional<sim::EcKey> readEccBlob(ByteView blob) {
  const ByteView header = blob.first(sizeof(BCRYPT_ECCKEY_BLOB));
  for (const size_t bits : sim::kCurves) {
    if (sim::equal(header, eccHeader(bits, ecdsaSpec(bits), false)) ||
        sim::equal(header, eccHeader(bits, ecdhSpec(bits), false))) {
      return sim::EcKey::fromPoint(bits, sim::join({Bytes{sim::kUncompressedPoint}, blob.subspan(header.size())}));
    }
  }
  return std::nullopt;
}

}  // namespace

Bytes privateBlob(const sim::RsaKey& key, DWORD keySpec) {
  const Bytes blob = key.privateKeyBlob();
  return sim::join({rsaHeader(PRIVATEKEYBLOB, keySpec), ByteView(blob).subspan(sizeof(BLOBHEADER))});
}

Bytes publicBlob(const sim::RsaKey& key, DWORD keySpec) {
  const sim::RsaParts parts = key.parts();
  return sim::join({rsaHeader(PUBLICKEYBLOB, keySpec), sim::bytesOf("RSA1"), word(key.bits()),
                    sim::reversed(parts.publicExponent), sim::reversed(parts.modulus)});
}

Bytes privateBlob(const sim::EcKey& key, DWORD keySpec) {
  return sim::join({eccHeader(key.bits(), keySpec, true), key.x(), key.y(), key.scalar()});
}

Bytes publicBlob(const sim::EcKey& key, DWORD keySpec) {
  return sim::join({eccHeader(key.bits(), keySpec, false), key.x(), key.y()});
}

PublicKey::PublicKey(ByteView blob) {
  require(blob.size() > sizeof(BCRYPT_ECCKEY_BLOB));
  if (blob.front() == PUBLICKEYBLOB) {
    rsaKey_ = readRsaBlob(blob);
  } else {
    curveKey_ = readEccBlob(blob);
  }
  require(rsaKey_ || curveKey_);
}

size_t PublicKey::bits() const { return static_cast<size_t>(EVP_PKEY_get_bits(get())); }

bool PublicKey::verifies(sim::Hash hash, ByteView digest, ByteView signature) const {
  return curveKey_ ? curveKey_->verifies(digest, signature) : verifiesRsa(RSA_PKCS1_PADDING, hash, digest, signature);
}

bool PublicKey::verifiesPss(sim::Hash hash, ByteView digest, ByteView signature) const {
  return verifiesRsa(RSA_PKCS1_PSS_PADDING, hash, digest, signature);
}

bool PublicKey::verifiesRsa(int padding, sim::Hash hash, ByteView digest, ByteView signature) const {
  const auto context = sim::libcrypto::beginOperation(rsaKey_, EVP_PKEY_verify_init);
  check(EVP_PKEY_CTX_set_rsa_padding(context.get(), padding) == 1);
  check(EVP_PKEY_CTX_set_signature_md(context.get(), sim::digestMethod(hash)) == 1);
  if (padding == RSA_PKCS1_PSS_PADDING)
    check(EVP_PKEY_CTX_set_rsa_pss_saltlen(context.get(), RSA_PSS_SALTLEN_DIGEST) == 1);
  return EVP_PKEY_verify(context.get(), signature.data(), signature.size(), digest.data(), digest.size()) == 1;
}

Bytes PublicKey::encrypt(ByteView plain, DWORD padding, sim::Hash hash) const {
  const auto context = sim::libcrypto::beginOperation(rsaKey_, EVP_PKEY_encrypt_init);
  if (padding == CARD_PADDING_OAEP) {
    check(EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) == 1);
    check(EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), sim::digestMethod(hash)) == 1);
  } else if (padding == CARD_PADDING_NONE) {
    check(EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_NO_PADDING) == 1);
  }
  Bytes cryptogram(bits() / 8);
  size_t size = cryptogram.size();
  check(EVP_PKEY_encrypt(context.get(), cryptogram.data(), &size, plain.data(), plain.size()) == 1);
  return cryptogram;
}

testing::AssertionResult signsWith(sim::Provider& provider, sim::KeySlot key, sim::Hash hash) {
  const Bytes digest = sim::randomBytes(sim::digestSize(hash));
  const sim::Result<Bytes> signature = provider.sign(key, hash, digest);
  if (!signature.ok()) return testing::AssertionFailure() << "signing failed with " << signature.status;
  if (PublicKey(provider, key).verifies(hash, digest, *signature)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the container's public key does not verify the signature";
}

sim::Result<BYTE> agree(sim::Provider& provider, BYTE container, const sim::EcKey& peer) {
  sim::Input blob = publicBlob(peer, ecdhSpec(peer.bits()));
  CARD_DH_AGREEMENT_INFO info{CARD_DH_AGREEMENT_INFO_VERSION, container, 0, blob.size(), blob.data()};
  const sim::ResultCode status = provider.call(&CARD_DATA::pfnCardConstructDHAgreement, &info);
  return {status, info.bSecretAgreementIndex};
}

KdfBuffer kdfHash(std::wstring_view name) {
  KdfBuffer buffer{KDF_HASH_ALGORITHM, {}};
  for (const wchar_t character : std::wstring(name) + L'\0') {
    sim::append(buffer.value, sim::littleEndian(character, sizeof(character)));
  }
  return buffer;
}

sim::Result<Bytes> deriveKey(sim::Provider& provider, BYTE agreement, std::wstring kdf, std::vector<KdfBuffer> buffers,
                             DWORD flags, DWORD version) {
  std::vector<BCryptBuffer> views;
  for (KdfBuffer& buffer : buffers) {
    views.push_back({static_cast<ULONG>(buffer.value.size()), buffer.type, buffer.value.data()});
  }
  BCryptBufferDesc list{BCRYPTBUFFER_VERSION, static_cast<ULONG>(views.size()), views.data()};
  CARD_DERIVE_KEY info{version, flags, kdf.data(), agreement, &list};
  const sim::ResultCode status = provider.call(&CARD_DATA::pfnCardDeriveKey, &info);
  if (!status.ok()) return {status};
  if (flags & CARD_BUFFER_SIZE_ONLY) return {status, Bytes(info.cbDerivedKey)};
  return {status, sim::caller_heap::take(info.pbDerivedKey, info.cbDerivedKey)};
}

}  // namespace support
