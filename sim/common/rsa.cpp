#include "sim/common/rsa.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <map>
#include <mutex>
#include <vector>

#include "sim/common/bytes.h"

namespace sim {
namespace {

using libcrypto::check;
using libcrypto::Number;
using libcrypto::toNumber;

constexpr size_t kExponentSize = 4;

Number newNumber() { return toNumber({}); }

Number generatePrime(size_t bits) {
  const libcrypto::NumberContext context(BN_CTX_new());
  Number prime = newNumber();
  do {
    check(BN_generate_prime_ex2(prime.get(), static_cast<int>(bits), 0, nullptr, nullptr, nullptr, context.get()) > 0);
  } while (BN_mod_word(prime.get(), RSA_F4) == 1);  // the exponent would have no inverse
  return prime;
}

// Hands out each pair of its primes once, so that n primes make n(n-1)/2 keys.
class PrimePool {
 public:
  std::pair<const BIGNUM*, const BIGNUM*> nextPair(size_t bits) {
    while (partner_ + 1 >= primes_.size()) {
      primes_.push_back(generatePrime(bits));
      partner_ = 0;
    }
    return {primes_.back().get(), primes_[partner_++].get()};
  }

 private:
  std::vector<Number> primes_;
  size_t partner_ = 0;  // the next one to be paired with the newest
};

std::pair<const BIGNUM*, const BIGNUM*> unusedPrimes(size_t bits) {
  static std::mutex mutex;
  static std::map<size_t, PrimePool> pools;
  const std::scoped_lock lock(mutex);
  return pools[bits].nextPair(bits);
}

Number product(const BIGNUM* left, const BIGNUM* right) {
  const libcrypto::NumberContext context(BN_CTX_new());
  Number result = newNumber();
  check(BN_mul(result.get(), left, right, context.get()) > 0);
  return result;
}

Number predecessor(const BIGNUM* number) {
  Number result = newNumber();
  check(BN_sub(result.get(), number, BN_value_one()) > 0);
  return result;
}

// Null when there is no inverse.
Number inverse(const BIGNUM* number, const BIGNUM* modulus) {
  const libcrypto::NumberContext context(BN_CTX_new());
  return Number(BN_mod_inverse(nullptr, number, modulus, context.get()));
}

// Null when the three numbers make no key.
libcrypto::Key keyFromPrimes(const BIGNUM* p, const BIGNUM* q, const BIGNUM* e) {
  if (!BN_is_odd(p) || !BN_is_odd(q)) return nullptr;
  const Number pOrder = predecessor(p);
  const Number qOrder = predecessor(q);
  const std::pair<const char*, Number> numbers[] = {
      {OSSL_PKEY_PARAM_RSA_N, product(p, q)},
      {OSSL_PKEY_PARAM_RSA_E, Number(BN_dup(e))},
      {OSSL_PKEY_PARAM_RSA_D, inverse(e, product(pOrder.get(), qOrder.get()).get())},
      {OSSL_PKEY_PARAM_RSA_FACTOR1, Number(BN_dup(p))},
      {OSSL_PKEY_PARAM_RSA_FACTOR2, Number(BN_dup(q))},
      {OSSL_PKEY_PARAM_RSA_EXPONENT1, inverse(e, pOrder.get())},
      {OSSL_PKEY_PARAM_RSA_EXPONENT2, inverse(e, qOrder.get())},
      {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, inverse(q, p)},
  };
  const libcrypto::ParameterBuilder parameters(OSSL_PARAM_BLD_new());
  for (const auto& [name, number] : numbers) {
    if (!number) return nullptr;
    check(OSSL_PARAM_BLD_push_BN(parameters.get(), name, number.get()) > 0);
  }
  return libcrypto::importKey("RSA", parameters, EVP_PKEY_KEYPAIR);
}

bool holds(const libcrypto::Key& key, const char* name, ByteView expected) {
  const auto size = static_cast<size_t>(EVP_PKEY_get_size(key.get()));
  return BN_cmp(toNumber(libcrypto::keyNumber(key, name, size)).get(), toNumber(expected).get()) == 0;
}

}  // namespace

RsaKey RsaKey::generate(size_t bits) {
  const auto [p, q] = unusedPrimes(bits / 2);
  libcrypto::Key key = keyFromPrimes(p, q, toNumber(bigEndian(RSA_F4, kExponentSize)).get());
  check(key != nullptr);
  return RsaKey(std::move(key));
}

std::optional<RsaKey> RsaKey::fromParts(const RsaParts& parts) {
  libcrypto::Key key =
      keyFromPrimes(toNumber(parts.prime1).get(), toNumber(parts.prime2).get(), toNumber(parts.publicExponent).get());
  const bool sound = key && holds(key, OSSL_PKEY_PARAM_RSA_N, parts.modulus) &&
                     holds(key, OSSL_PKEY_PARAM_RSA_EXPONENT1, parts.exponent1) &&
                     holds(key, OSSL_PKEY_PARAM_RSA_EXPONENT2, parts.exponent2) &&
                     holds(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, parts.coefficient);
  if (!sound) return std::nullopt;
  return RsaKey(std::move(key));
}

std::optional<RsaKey> RsaKey::fromPem(ByteView pem) {
  const libcrypto::Owner<BIO, BIO_free> in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  libcrypto::check(in != nullptr);
  libcrypto::Key key(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return std::nullopt;
  return RsaKey(std::move(key));
}

Bytes RsaKey::toPem() const {
  const libcrypto::Owner<BIO, BIO_free> out(BIO_new(BIO_s_mem()));
  libcrypto::check(out != nullptr && PEM_write_bio_PrivateKey(out.get(), get(), nullptr, nullptr, 0, nullptr, nullptr));
  char* data = nullptr;
  const long size = BIO_get_mem_data(out.get(), &data);
  return Bytes(data, data + size);
}

size_t RsaKey::bits() const { return static_cast<size_t>(EVP_PKEY_get_bits(get())); }

RsaParts RsaKey::parts() const {
  using libcrypto::keyNumber;
  const size_t half = (size() + 1) / 2;
  return {.modulus = keyNumber(key_, OSSL_PKEY_PARAM_RSA_N, size()),
          .publicExponent = keyNumber(key_, OSSL_PKEY_PARAM_RSA_E, kExponentSize),
          .privateExponent = keyNumber(key_, OSSL_PKEY_PARAM_RSA_D, size()),
          .prime1 = keyNumber(key_, OSSL_PKEY_PARAM_RSA_FACTOR1, half),
          .prime2 = keyNumber(key_, OSSL_PKEY_PARAM_RSA_FACTOR2, half),
          .exponent1 = keyNumber(key_, OSSL_PKEY_PARAM_RSA_EXPONENT1, half),
          .exponent2 = keyNumber(key_, OSSL_PKEY_PARAM_RSA_EXPONENT2, half),
          .coefficient = keyNumber(key_, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, half)};
}

Bytes RsaKey::privateKeyBlob() const {
  const Bytes header = fromHex("07 02 0000 00A40000");  // PRIVATEKEYBLOB, version 2, CALG_RSA_KEYX
  const RsaParts key = parts();
  return join({header, bytesOf("RSA2"), littleEndian(bits(), 4), reversed(key.publicExponent), reversed(key.modulus),
               reversed(key.prime1), reversed(key.prime2), reversed(key.exponent1), reversed(key.exponent2),
               reversed(key.coefficient), reversed(key.privateExponent)});
}

std::optional<Bytes> RsaKey::privateOperation(ByteView block) const { return decrypt(RSA_NO_PADDING, {}, block); }

std::optional<Bytes> RsaKey::signPkcs1(ByteView digestInfo) const { return sign(RSA_PKCS1_PADDING, {}, digestInfo); }

std::optional<Bytes> RsaKey::signPkcs1(Hash hash, ByteView hashValue) const {
  return sign(RSA_PKCS1_PADDING, hash, hashValue);
}

std::optional<Bytes> RsaKey::signPss(Hash hash, ByteView hashValue) const {
  return sign(RSA_PKCS1_PSS_PADDING, hash, hashValue);
}

std::optional<Bytes> RsaKey::decryptPkcs1(ByteView cryptogram) const {
  return decrypt(RSA_PKCS1_PADDING, {}, cryptogram);
}

std::optional<Bytes> RsaKey::decryptOaep(Hash hash, ByteView cryptogram) const {
  return decrypt(RSA_PKCS1_OAEP_PADDING, hash, cryptogram);
}

std::optional<Bytes> RsaKey::sign(int padding, std::optional<Hash> hash, ByteView input) const {
  const auto context = libcrypto::beginOperation(key_, EVP_PKEY_sign_init);
  check(EVP_PKEY_CTX_set_rsa_padding(context.get(), padding) > 0);
  if (hash) check(EVP_PKEY_CTX_set_signature_md(context.get(), digestMethod(*hash)) > 0);
  if (padding == RSA_PKCS1_PSS_PADDING) {
    check(EVP_PKEY_CTX_set_rsa_pss_saltlen(context.get(), RSA_PSS_SALTLEN_DIGEST) > 0);
  }
  Bytes signature(size());
  size_t length = signature.size();
  if (EVP_PKEY_sign(context.get(), signature.data(), &length, input.data(), input.size()) <= 0) return std::nullopt;
  return signature;
}

std::optional<Bytes> RsaKey::decrypt(int padding, std::optional<Hash> hash, ByteView input) const {
  if (input.size() != size()) return std::nullopt;
  const auto context = libcrypto::beginOperation(key_, EVP_PKEY_decrypt_init);
  check(EVP_PKEY_CTX_set_rsa_padding(context.get(), padding) > 0);
  if (hash) check(EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), digestMethod(*hash)) > 0);
  Bytes plain(size());
  size_t length = plain.size();
  if (EVP_PKEY_decrypt(context.get(), plain.data(), &length, input.data(), input.size()) <= 0) return std::nullopt;
  plain.resize(length);
  return plain;
}

}  // namespace sim
