#include "sim/common/libcrypto.h"

#include <stdexcept>
#include <string>

namespace sim::libcrypto {

void check(bool succeeded, std::source_location where) {
  if (!succeeded) throw std::logic_error(std::string("libcrypto failed in ") + where.function_name());
}

Number toNumber(ByteView bigEndianBytes) {
  Number number(BN_bin2bn(bigEndianBytes.data(), static_cast<int>(bigEndianBytes.size()), nullptr));
  check(number != nullptr);
  return number;
}

Bytes toBytes(const BIGNUM* number, size_t size) {
  Bytes bytes(size);
  check(BN_bn2binpad(number, bytes.data(), static_cast<int>(size)) >= 0);
  return bytes;
}

Bytes keyNumber(const Key& key, const char* name, size_t size) {
  BIGNUM* number = nullptr;
  check(EVP_PKEY_get_bn_param(key.get(), name, &number) > 0);
  return toBytes(Number(number).get(), size);
}

Key importKey(const char* type, const ParameterBuilder& parameters, int selection) {
  const Owner<OSSL_PARAM, OSSL_PARAM_free> list(OSSL_PARAM_BLD_to_param(parameters.get()));
  const KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
  check(list && context && EVP_PKEY_fromdata_init(context.get()) > 0);
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(context.get(), &key, selection, list.get()) <= 0) return nullptr;
  return {key, EVP_PKEY_free};
}

KeyContext beginOperation(const Key& key, int (*init)(EVP_PKEY_CTX*)) {
  KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  check(context && init(context.get()) > 0);
  return context;
}

}  // namespace sim::libcrypto
