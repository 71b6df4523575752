// libcrypto's certificates and bundles as objects, for a test that looks inside them.
#pragma once

#include "tests/support/certificates.h"

// Constants of Windows, and types of libcrypto.
#undef PKCS7_ISSUER_AND_SERIAL
#undef PKCS7_SIGNER_INFO
#undef X509_EXTENSIONS
#undef X509_NAME

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "sim/common/libcrypto.h"

namespace support {

using Certificate = sim::libcrypto::Owner<X509, X509_free>;
using Bundle = sim::libcrypto::Owner<PKCS7, PKCS7_free>;

// encoded(i2d_X509, certificate), and decoded(d2i_X509, bytes), whose result the caller owns.
template <class T>
sim::Bytes encoded(int (*encode)(const T*, unsigned char**), const std::type_identity_t<T>* object) {
  sim::Bytes bytes(encode(object, nullptr));
  unsigned char* out = bytes.data();
  encode(object, &out);
  return bytes;
}

template <class T>
T* decoded(T* (*decode)(T**, const unsigned char**, long), sim::ByteView bytes) {
  const unsigned char* in = bytes.data();
  T* const object = decode(nullptr, &in, static_cast<long>(bytes.size()));
  sim::libcrypto::check(object != nullptr);
  return object;
}

}  // namespace support
