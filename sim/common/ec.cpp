#include "sim/common/ec.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/objects.h>

#include <map>
#include <string>

#include "sim/common/bytes.h"

namespace sim {
namespace {

using libcrypto::check;
using libcrypto::keyNumber;
using libcrypto::toBytes;
using libcrypto::toNumber;
using Signature = libcrypto::Owner<ECDSA_SIG, ECDSA_SIG_free>;

std::string curveName(size_t bits) { return "P-" + std::to_string(bits); }

DomainParameters readDomainParameters(size_t bits) {
  const int curve = EC_curve_nist2nid(curveName(bits).c_str());
  const libcrypto::Owner<EC_GROUP, EC_GROUP_free> group(EC_GROUP_new_by_curve_name(curve));
  const auto prime = toNumber({});
  const auto a = toNumber({});
  const auto b = toNumber({});
  check(group && EC_GROUP_get_curve(group.get(), prime.get(), a.get(), b.get(), nullptr) > 0);
  Bytes generator(pointSize(bits));
  check(EC_POINT_point2oct(group.get(), EC_GROUP_get0_generator(group.get()), POINT_CONVERSION_UNCOMPRESSED,
                           generator.data(), generator.size(), nullptr) == generator.size());
  const ASN1_OBJECT* oid = OBJ_nid2obj(curve);
  const size_t size = coordinateSize(bits);
  return {.oid = bytesOf(ByteView(OBJ_get0_data(oid), OBJ_length(oid))),
          .prime = toBytes(prime.get(), size),
          .a = toBytes(a.get(), size),
          .b = toBytes(b.get(), size),
          .generator = generator,
          .order = toBytes(EC_GROUP_get0_order(group.get()), size),
          .cofactor = toBytes(EC_GROUP_get0_cofactor(group.get()), 1)};
}

// Null unless the point is on the curve. Without a scalar the key is a public one.
libcrypto::Key keyFromPoint(size_t bits, ByteView point, const BIGNUM* scalar) {
  if (point.size() != pointSize(bits) || point.front() != kUncompressedPoint) return nullptr;
  const std::string name = curveName(bits);
  const libcrypto::ParameterBuilder parameters(OSSL_PARAM_BLD_new());
  check(OSSL_PARAM_BLD_push_utf8_string(parameters.get(), OSSL_PKEY_PARAM_GROUP_NAME, name.c_str(), 0) > 0);
  check(OSSL_PARAM_BLD_push_octet_string(parameters.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) > 0);
  if (scalar != nullptr) check(OSSL_PARAM_BLD_push_BN(parameters.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar) > 0);
  return libcrypto::importKey("EC", parameters, scalar != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY);
}

Bytes encodeSignature(ByteView r, ByteView s) {
  const Signature signature(ECDSA_SIG_new());
  check(signature && ECDSA_SIG_set0(signature.get(), toNumber(r).release(), toNumber(s).release()) > 0);
  Bytes der(static_cast<size_t>(i2d_ECDSA_SIG(signature.get(), nullptr)));
  uint8_t* end = der.data();
  check(i2d_ECDSA_SIG(signature.get(), &end) > 0);
  return der;
}

Bytes decodeSignature(ByteView der, size_t size) {
  const uint8_t* start = der.data();
  const Signature signature(d2i_ECDSA_SIG(nullptr, &start, static_cast<long>(der.size())));
  check(signature != nullptr);
  return join({toBytes(ECDSA_SIG_get0_r(signature.get()), size), toBytes(ECDSA_SIG_get0_s(signature.get()), size)});
}

}  // namespace

const DomainParameters& domainParameters(size_t bits) {
  static const auto curves = [] {
    std::map<size_t, DomainParameters> all;
    for (const size_t curve : kCurves) all.emplace(curve, readDomainParameters(curve));
    return all;
  }();
  return curves.at(bits);
}

EcKey EcKey::generate(size_t bits) {
  libcrypto::Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curveName(bits).c_str()), EVP_PKEY_free);
  check(key != nullptr);
  return EcKey(std::move(key));
}

std::optional<EcKey> EcKey::fromPoint(size_t bits, ByteView point) {
  libcrypto::Key key = keyFromPoint(bits, point, nullptr);
  if (!key) return std::nullopt;
  return EcKey(std::move(key));
}

std::optional<EcKey> EcKey::fromParts(size_t bits, ByteView point, ByteView scalar) {
  libcrypto::Key key = keyFromPoint(bits, point, toNumber(scalar).get());
  if (!key) return std::nullopt;
  const libcrypto::KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (EVP_PKEY_pairwise_check(context.get()) <= 0) return std::nullopt;
  return EcKey(std::move(key));
}

size_t EcKey::bits() const { return static_cast<size_t>(EVP_PKEY_get_bits(get())); }

Bytes EcKey::x() const { return keyNumber(key_, OSSL_PKEY_PARAM_EC_PUB_X, coordinateSize(bits())); }

Bytes EcKey::y() const { return keyNumber(key_, OSSL_PKEY_PARAM_EC_PUB_Y, coordinateSize(bits())); }

Bytes EcKey::scalar() const { return keyNumber(key_, OSSL_PKEY_PARAM_PRIV_KEY, coordinateSize(bits())); }

Bytes EcKey::point() const { return join({Bytes{kUncompressedPoint}, x(), y()}); }

Bytes EcKey::sign(ByteView hashValue) const {
  const auto context = libcrypto::beginOperation(key_, EVP_PKEY_sign_init);
  Bytes der(static_cast<size_t>(EVP_PKEY_get_size(get())));
  size_t length = der.size();
  check(EVP_PKEY_sign(context.get(), der.data(), &length, hashValue.data(), hashValue.size()) > 0);
  return decodeSignature(ByteView(der).first(length), coordinateSize(bits()));
}

bool EcKey::verifies(ByteView hashValue, ByteView signature) const {
  const size_t size = coordinateSize(bits());
  if (signature.size() != 2 * size) return false;
  const Bytes der = encodeSignature(signature.first(size), signature.last(size));
  const auto context = libcrypto::beginOperation(key_, EVP_PKEY_verify_init);
  return EVP_PKEY_verify(context.get(), der.data(), der.size(), hashValue.data(), hashValue.size()) == 1;
}

Bytes EcKey::agree(const EcKey& peer) const {
  const auto context = libcrypto::beginOperation(key_, EVP_PKEY_derive_init);
  // The peer's point was checked when its key was made.
  check(EVP_PKEY_derive_set_peer_ex(context.get(), peer.get(), 0) > 0);
  Bytes secret(coordinateSize(bits()));
  size_t length = secret.size();
  check(EVP_PKEY_derive(context.get(), secret.data(), &length) > 0);
  return secret;
}

}  // namespace sim
