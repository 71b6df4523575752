#include "sim/common/cipher.h"

#include <algorithm>
#include <string>

#include "sim/common/bytes.h"
#include "sim/common/libcrypto.h"

namespace sim {
namespace {

using libcrypto::check;

constexpr size_t kTwoKeyTripleDesSize = 16;

enum class Direction { kDecrypt = 0, kEncrypt = 1 };

std::string cipherName(Cipher cipher, ByteView key, const char* mode) {
  if (cipher == Cipher::kAes) return "AES-" + std::to_string(key.size() * 8) + "-" + mode;
  return std::string(key.size() == kTwoKeyTripleDesSize ? "DES-EDE-" : "DES-EDE3-") + mode;
}

Bytes run(Direction direction, const std::string& name, ByteView key, ByteView iv, ByteView blocks) {
  const libcrypto::Owner<EVP_CIPHER, EVP_CIPHER_free> method(EVP_CIPHER_fetch(nullptr, name.c_str(), nullptr));
  const libcrypto::Owner<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free> context(EVP_CIPHER_CTX_new());
  check(method && context);
  check(key.size() == static_cast<size_t>(EVP_CIPHER_get_key_length(method.get())));
  check(iv.size() == static_cast<size_t>(EVP_CIPHER_get_iv_length(method.get())));
  check(EVP_CipherInit_ex2(context.get(), method.get(), key.data(), iv.data(), static_cast<int>(direction), nullptr) >
        0);
  check(EVP_CIPHER_CTX_set_padding(context.get(), 0) > 0);

  Bytes result(blocks.size());
  int length = 0;
  check(EVP_CipherUpdate(context.get(), result.data(), &length, blocks.data(), static_cast<int>(blocks.size())) > 0);
  check(static_cast<size_t>(length) == blocks.size());
  return result;
}

}  // namespace

Bytes encryptEcb(Cipher cipher, ByteView key, ByteView blocks) {
  return run(Direction::kEncrypt, cipherName(cipher, key, "ECB"), key, {}, blocks);
}

Bytes decryptEcb(Cipher cipher, ByteView key, ByteView blocks) {
  return run(Direction::kDecrypt, cipherName(cipher, key, "ECB"), key, {}, blocks);
}

Bytes encryptCbc(Cipher cipher, ByteView key, ByteView iv, ByteView blocks) {
  return run(Direction::kEncrypt, cipherName(cipher, key, "CBC"), key, iv, blocks);
}

Bytes decryptCbc(Cipher cipher, ByteView key, ByteView iv, ByteView blocks) {
  return run(Direction::kDecrypt, cipherName(cipher, key, "CBC"), key, iv, blocks);
}

Bytes aesCmac(ByteView key, ByteView message) {
  Bytes mac(blockSize(Cipher::kAes));
  check(EVP_Q_mac(nullptr, "CMAC", nullptr, cipherName(Cipher::kAes, key, "CBC").c_str(), nullptr, key.data(),
                  key.size(), message.data(), message.size(), mac.data(), mac.size(), nullptr) != nullptr);
  return mac;
}

std::optional<Bytes> removePkcs5Padding(Cipher cipher, ByteView padded) {
  const uint8_t count = padded.empty() ? 0 : padded.back();
  if (count == 0 || count > std::min(blockSize(cipher), padded.size())) return std::nullopt;
  if (!equal(padded.last(count), Bytes(count, count))) return std::nullopt;
  return bytesOf(padded.first(padded.size() - count));
}

}  // namespace sim
