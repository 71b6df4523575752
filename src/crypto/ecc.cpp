#include "crypto/ecc.h"

#include <openssl/bn.h>
#include <openssl/ec.h>

#include <bit>

#include "crypto/libcrypto.h"
#include "crypto/lifecycle.h"
#include "crypto/random.h"
#include "tool/base/big_endian.h"
#include "tool/base/byte_reader.h"
#include "tool/base/unique_handle.h"
#include "tool/der/oid.h"

namespace vornik {
namespace {

using Number = UniqueHandle<BIGNUM*, BN_clear_free>;
using NumberPool = UniqueHandle<BN_CTX*, BN_CTX_free>;
using Group = UniqueHandle<EC_GROUP*, EC_GROUP_free>;
using Point = UniqueHandle<EC_POINT*, EC_POINT_free>;
using Key = UniqueHandle<EC_KEY*, EC_KEY_free>;
using Signature = UniqueHandle<ECDSA_SIG*, ECDSA_SIG_free>;

// No number, hash or secret on a curve that libcrypto accepts is longer.
constexpr size_t kMaxNumberSize = 256;
// A scalar of zero is as good as impossible; several in a row mean that the random source is broken.
constexpr int kMaxScalarDraws = 8;

Status step(bool succeeded) { return succeeded ? kOk : kErrFailed; }

template <class Owner>
Status adopt(Owner& owner, decltype(owner.get()) created) {
  owner.reset(created);
  return owner ? kOk : kErrNoMemory;
}

int sizeOf(ByteView bytes) { return static_cast<int>(bytes.size()); }

Status readNumber(ByteView bytes, Number& number) {
  TRY(step(bytes.size() <= kMaxNumberSize));
  return adopt(number, BN_bin2bn(bytes.data(), sizeOf(bytes), nullptr));
}

Status writeNumber(const BIGNUM* number, MutableBytes out) {
  return step(BN_bn2binpad(number, out.data(), sizeOf(out)) >= 0);
}

// One operation's key on its curve. The members are released in reverse order, and the bracket last.
class CurveKey {
 public:
  Status open(const EccDomain& domain) {
    TRY(call_.status());
    TRY(adopt(pool_, BN_CTX_new()));
    TRY(makeGroup(domain));
    TRY(adopt(key_, EC_KEY_new()));
    return step(EC_KEY_set_group(key_.get(), group_.get()));
  }

  // libcrypto refuses a point off the curve. It would take the one at infinity, under which anyone can sign.
  Status readPoint(ByteView encoded, Point& point) const {
    TRY(adopt(point, EC_POINT_new(group_.get())));
    TRY(step(EC_POINT_oct2point(group_.get(), point.get(), encoded.data(), encoded.size(), pool_.get())));
    return step(!EC_POINT_is_at_infinity(group_.get(), point.get()));
  }

  Status setPublic(ByteView encoded) {
    Point point;
    TRY(readPoint(encoded, point));
    return step(EC_KEY_set_public_key(key_.get(), point.get()));
  }

  Status setPair(ByteView encodedPoint, ByteView scalarBytes) {
    TRY(setPublic(encodedPoint));
    Number scalar;
    TRY(readNumber(scalarBytes, scalar));
    return step(!BN_is_zero(scalar.get()) && EC_KEY_set_private_key(key_.get(), scalar.get()));
  }

  EC_KEY* key() const { return key_.get(); }
  const EC_GROUP* group() const { return group_.get(); }
  BN_CTX* pool() const { return pool_.get(); }

 private:
  Status makeGroup(const EccDomain& domain) {
    Number p, a, b, order, cofactor;
    TRY(readNumber(domain.p, p));
    TRY(readNumber(domain.a, a));
    TRY(readNumber(domain.b, b));
    TRY(readNumber(domain.n, order));
    TRY(readNumber(domain.h, cofactor));
    group_.reset(EC_GROUP_new_curve_GFp(p.get(), a.get(), b.get(), pool_.get()));
    TRY(step(static_cast<bool>(group_)));
    Point generator;
    TRY(readPoint(domain.g, generator));
    return step(EC_GROUP_set_generator(group_.get(), generator.get(), order.get(), cofactor.get()));
  }

  LibcryptoCall call_;
  NumberPool pool_;
  Group group_;
  Key key_;
};

Status drawScalar(const CurveKey& curve, Number& scalar) {
  const BIGNUM* const order = EC_GROUP_get0_order(curve.group());
  SecretBytes<kMaxNumberSize> random;
  TRY(random.resize(static_cast<size_t>(BN_num_bytes(order))));
  for (int draw = 0; draw < kMaxScalarDraws; ++draw) {
    TRY(cryptoRandom(random));
    TRY(readNumber(random, scalar));
    BN_set_flags(scalar.get(), BN_FLG_CONSTTIME);
    TRY(step(BN_div(nullptr, scalar.get(), scalar.get(), order, curve.pool())));
    if (!BN_is_zero(scalar.get())) return kOk;
  }
  return kErrFailed;
}

Status computePublicPoint(const CurveKey& curve, const BIGNUM* scalar, EccKeyPair& pair) {
  Point point;
  TRY(adopt(point, EC_POINT_new(curve.group())));
  TRY(step(EC_POINT_mul(curve.group(), point.get(), scalar, nullptr, nullptr, curve.pool())));
  ByteArray<1 + 2 * kMaxNumberSize> encoded{};
  const size_t size = EC_POINT_point2oct(curve.group(), point.get(), POINT_CONVERSION_UNCOMPRESSED, encoded.data(),
                                         encoded.size(), curve.pool());
  TRY(step(size > 1));
  ByteReader in(ByteView(encoded).subspan(1));
  TRY(pair.x.assign(in.bytes(size / 2)));
  return pair.y.assign(in.bytes(size / 2));
}

// With the nonce drawn beforehand, libcrypto needs no digest of its own, and so no provider.
Status signHash(const CurveKey& curve, ByteView hash, Signature& signature) {
  Number inverseNonce, r;
  TRY(step(hash.size() <= kMaxNumberSize && ECDSA_sign_setup(curve.key(), curve.pool(), inverseNonce.put(), r.put())));
  signature.reset(ECDSA_do_sign_ex(hash.data(), sizeOf(hash), inverseNonce.get(), r.get(), curve.key()));
  return step(static_cast<bool>(signature));
}

// The size of the field's elements, which r and s have in a signature.
size_t coordinateSize(const EC_GROUP* group) {
  return ecCoordinateSize(static_cast<size_t>(EC_GROUP_get_degree(group)));
}

Status readSignature(ByteView halves, Signature& signature) {
  Number r, s;
  TRY(readNumber(halves.first(halves.size() / 2), r));
  TRY(readNumber(halves.last(halves.size() / 2), s));
  TRY(adopt(signature, ECDSA_SIG_new()));
  return step(ECDSA_SIG_set0(signature.get(), r.release(), s.release()));
}

}  // namespace

Status eccGenerateKey(const EccDomain& domain, EccKeyPair& pair) {
  CurveKey curve;
  TRY(curve.open(domain));
  Number scalar;
  TRY(drawScalar(curve, scalar));
  EccKeyPair generated;
  TRY(computePublicPoint(curve, scalar.get(), generated));
  TRY(generated.scalar.allocate(static_cast<size_t>(BN_num_bytes(scalar.get()))));
  TRY(writeNumber(scalar.get(), generated.scalar));
  pair = std::move(generated);
  return kOk;
}

Status eccDeriveSecret(const EccDomain& domain, ByteView ownPoint, ByteView ownScalar, ByteView peerPoint,
                       Buffer& secret) {
  CurveKey curve;
  TRY(curve.open(domain));
  TRY(curve.setPair(ownPoint, ownScalar));
  Point peer;
  TRY(curve.readPoint(peerPoint, peer));
  SecretArray<kMaxNumberSize> x;
  const int size = ECDH_compute_key(x.data(), x.size(), peer.get(), curve.key(), nullptr);
  TRY(step(size > 0));
  return secret.assign(ByteView(x).first(static_cast<size_t>(size)));
}

Status eccSign(const EccDomain& domain, size_t coordinateSize, ByteView ownPoint, ByteView ownScalar, ByteView hash,
               Buffer& signature) {
  CurveKey curve;
  TRY(curve.open(domain));
  TRY(curve.setPair(ownPoint, ownScalar));
  Signature numbers;
  TRY(signHash(curve, hash, numbers));
  Buffer halves;
  TRY(halves.allocate(2 * coordinateSize));
  TRY(writeNumber(ECDSA_SIG_get0_r(numbers.get()), halves.span().first(coordinateSize)));
  TRY(writeNumber(ECDSA_SIG_get0_s(numbers.get()), halves.span().last(coordinateSize)));
  signature = std::move(halves);
  return kOk;
}

Status eccVerify(const EccDomain& domain, ByteView point, ByteView signature, ByteView hash) {
  if (hash.size() > kMaxNumberSize) return CKR_SIGNATURE_INVALID;
  CurveKey curve;
  TRY(curve.open(domain));
  TRY(curve.setPublic(point));
  // A number padded or cut to another size is the same number to libcrypto: only one form of a signature is valid.
  if (signature.size() != 2 * coordinateSize(curve.group())) return CKR_SIGNATURE_INVALID;
  Signature numbers;
  TRY(readSignature(signature, numbers));
  return ECDSA_do_verify(hash.data(), sizeOf(hash), numbers.get(), curve.key()) == 1 ? kOk : CKR_SIGNATURE_INVALID;
}

size_t eccNumBits(ByteView number) {
  number = toolSkipLeadingZeros(number);
  return number.empty() ? 0 : 8 * (number.size() - 1) + static_cast<size_t>(std::bit_width(number.front()));
}

bool eccCngAvailable() { return cryptoUseCng(); }

}  // namespace vornik
