// Owners and conversions shared by the wrappers around libcrypto.
#pragma once

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <cstddef>
#include <memory>
#include <source_location>

#include "sim/card.h"

namespace sim::libcrypto {

template <auto Free>
struct Deleter {
  void operator()(auto* object) const { Free(object); }
};

template <typename T, auto Free>
using Owner = std::unique_ptr<T, Deleter<Free>>;

using Number = Owner<BIGNUM, BN_free>;
using NumberContext = Owner<BN_CTX, BN_CTX_free>;
using KeyContext = Owner<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using ParameterBuilder = Owner<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>;
using Key = std::shared_ptr<EVP_PKEY>;

// For calls that cannot fail on sound arguments: a failure is the simulator's own fault and throws std::logic_error.
void check(bool succeeded, std::source_location where = std::source_location::current());

Number toNumber(ByteView bigEndianBytes);
Bytes toBytes(const BIGNUM* number, size_t size);

// One of the key's numbers, big-endian in `size` bytes.
Bytes keyNumber(const Key& key, const char* name, size_t size);

// The key of that type which the parameters describe, or none when libcrypto refuses them.
Key importKey(const char* type, const ParameterBuilder& parameters, int selection);

// A context on the key, begun with one of the EVP_PKEY_..._init functions.
KeyContext beginOperation(const Key& key, int (*init)(EVP_PKEY_CTX*));

}  // namespace sim::libcrypto
