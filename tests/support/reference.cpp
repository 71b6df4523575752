#include "tests/support/reference.h"

#include <openssl/rsa.h>

namespace reference {

using sim::libcrypto::check;

sim::Bytes sealCcm(sim::ByteView key, sim::ByteView nonce, sim::ByteView plain) {
  constexpr int kTagSize = 8;
  const sim::libcrypto::Owner<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free> owner(EVP_CIPHER_CTX_new());
  EVP_CIPHER_CTX* const context = owner.get();
  sim::Bytes sealed(plain.begin(), plain.end());
  sealed.resize(plain.size() + kTagSize);
  int length = 0;
  check(EVP_EncryptInit_ex(context, EVP_aes_256_ccm(), nullptr, nullptr, nullptr) &&
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_SET_IVLEN, nonce.size(), nullptr) &&
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_SET_TAG, kTagSize, nullptr) &&
        EVP_EncryptInit_ex(context, nullptr, nullptr, key.data(), nonce.data()) &&
        EVP_EncryptUpdate(context, sealed.data(), &length, sealed.data(), plain.size()) &&
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_AEAD_GET_TAG, kTagSize, &sealed[plain.size()]));
  return sealed;
}

sim::Bytes encryptRsa(const sim::RsaKey& key, int padding, sim::ByteView plain, sim::ByteView label) {
  const sim::libcrypto::KeyContext context(EVP_PKEY_CTX_new(key.get(), nullptr));
  check(EVP_PKEY_encrypt_init(context.get()) > 0 && EVP_PKEY_CTX_set_rsa_padding(context.get(), padding) > 0);
  if (padding == RSA_PKCS1_OAEP_PADDING) check(EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha256()) > 0);
  if (!label.empty()) {
    // libcrypto takes over the copy.
    check(EVP_PKEY_CTX_set0_rsa_oaep_label(context.get(), OPENSSL_memdup(label.data(), label.size()),
                                           static_cast<int>(label.size())) > 0);
  }
  sim::Bytes cryptogram(key.size());
  size_t size = cryptogram.size();
  check(EVP_PKEY_encrypt(context.get(), cryptogram.data(), &size, plain.data(), plain.size()) > 0);
  return cryptogram;
}

}  // namespace reference
