#include "crypto/curves.h"

#include "tool/base/hex.h"
#include "tool/base/table.h"

namespace vornik {
namespace {

// The bytes of a number in upper-case hex digits.
template <size_t N>
consteval ByteArray<N / 2> number(const char (&digits)[N]) {
  ByteArray<N / 2> bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = hexByte(digits[2 * i], digits[2 * i + 1]);
  return bytes;
}

consteval uint32_t magic(const char (&text)[5]) {
  return static_cast<uint32_t>(text[0] | text[1] << 8 | text[2] << 16 | text[3] << 24);
}

// The parameters of FIPS 186.
constexpr auto kCofactor = number("01");

constexpr auto kP256Prime = number("FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF");
constexpr auto kP256A = number("FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFC");
constexpr auto kP256B = number("5AC635D8AA3A93E7B3EBBD55769886BC651D06B0CC53B0F63BCE3C3E27D2604B");
constexpr auto kP256Order = number("FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551");
constexpr auto kP256Generator = number(
    "04"
    "6B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296"
    "4FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5");

constexpr auto kP384Prime =
    number("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFFFF0000000000000000FFFFFFFF");
constexpr auto kP384A =
    number("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFFFF0000000000000000FFFFFFFC");
constexpr auto kP384B =
    number("B3312FA7E23EE7E4988E056BE3F82D19181D9C6EFE8141120314088F5013875AC656398D8A2ED19D2A85C8EDD3EC2AEF");
constexpr auto kP384Order =
    number("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFC7634D81F4372DDF581A0DB248B0A77AECEC196ACCC52973");
constexpr auto kP384Generator = number(
    "04"
    "AA87CA22BE8B05378EB1C71EF320AD746E1D3B628BA79B9859F741E082542A385502F25DBF55296C3A545E3872760AB7"
    "3617DE4A96262C6F5D9E98BF9292DC29F8F41DBD289A147CE9DA3113B5F0B8C00A60B1CE1D7E819D7A431D7C90EA0E5F");

constexpr auto kP521Prime = number(
    "01FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
constexpr auto kP521A = number(
    "01FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFC");
constexpr auto kP521B = number(
    "0051953EB9618E1C9A1F929A21A0B68540EEA2DA725B99B315F3B8B489918EF109"
    "E156193951EC7E937B1652C0BD3BB1BF073573DF883D2C34F1EF451FD46B503F00");
constexpr auto kP521Order = number(
    "01FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"
    "FA51868783BF2F966B7FCC0148F709A5D03BB5C9B8899C47AEBB6FB71E91386409");
constexpr auto kP521Generator = number(
    "04"
    "00C6858E06B70404E9CD9E3ECB662395B4429C648139053FB521F828AF606B4D3D"
    "BAA14B5E77EFE75928FE1DC127A2FFA8DE3348B3C1856A429BF97E7E31C2E5BD66"
    "011839296A789A3BC0045C8A5FB42C7D1BD998F54449579B446817AFBD17273E66"
    "2C97EE72995EF42640C550B9013FAD0761353C7086A272C24088BE94769FD16650");

constexpr EC_CURVE_INFO kCurves[] = {
    {.bits = 256,
     .libraryId = 415,
     .ecdsa = {L"ECDSA_P256", magic("ECS1"), magic("ECS2")},
     .ecdh = {L"ECDH_P256", magic("ECK1"), magic("ECK2")},
     .domain = {kP256Prime, kP256A, kP256B, kP256Order, kCofactor, kP256Generator},
     .oid = kOidCurveP256},
    {.bits = 384,
     .libraryId = 715,
     .ecdsa = {L"ECDSA_P384", magic("ECS3"), magic("ECS4")},
     .ecdh = {L"ECDH_P384", magic("ECK3"), magic("ECK4")},
     .domain = {kP384Prime, kP384A, kP384B, kP384Order, kCofactor, kP384Generator},
     .oid = kOidCurveP384},
    {.bits = 521,
     .libraryId = 716,
     .ecdsa = {L"ECDSA_P521", magic("ECS5"), magic("ECS6")},
     .ecdh = {L"ECDH_P521", magic("ECK5"), magic("ECK6")},
     .domain = {kP521Prime, kP521A, kP521B, kP521Order, kCofactor, kP521Generator},
     .oid = kOidCurveP521},
};

}  // namespace

std::span<const EC_CURVE_INFO> eccCurves() { return kCurves; }

const EC_CURVE_INFO* eccCurveFromOid(std::string_view oid) { return findRow(kCurves, oid, &EC_CURVE_INFO::oid); }

const EC_CURVE_INFO* eccCurveFromBits(size_t bits) { return findRow(kCurves, bits, &EC_CURVE_INFO::bits); }

size_t eccCurveBitsFromOid(std::string_view oid) {
  const EC_CURVE_INFO* const curve = eccCurveFromOid(oid);
  return curve ? curve->bits : 0;
}

size_t eccCurveBytesFromOid(std::string_view oid) { return ecCoordinateSize(eccCurveBitsFromOid(oid)); }

}  // namespace vornik
