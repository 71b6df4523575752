/*
 * Assembles test certificates from the inside out: each helper returns finished bytes, which the
 * next one wraps in a tag and length. The two public certificate builders differ only in the key
 * algorithm and key they pass to a common template. Object identifiers and lengths are encoded by
 * the library's own writers, and a failure there aborts through `expect`.
 */
#include "fuzz/support/seeds.h"

#include <string>

#include "fuzz/support/target.h"
#include "tool/der/der_writer.h"
#include "tool/der/ec_encoding.h"

namespace vornik::fuzz {
namespace {

Bytes sequence(std::initializer_list<Bytes> pieces) { return element(kDerSequence, pieces); }

// Returns the complete element with its tag, ready to be placed in a sequence.
Bytes oid(std::string_view dotted) {
  DerOidElement encoded;
  expect(derEncodeOid(dotted, encoded) == kOk);
  return {encoded.begin(), encoded.end()};
}

// One attribute in a set of its own, which is the shape of a single step of an X.509 name.
Bytes attribute(std::string_view type, uint8_t stringTag, const Bytes& value) {
  return element(kDerSet, {sequence({oid(type), element(stringTag, {value})})});
}

// The fixed 01 01 FF is the BOOLEAN true that marks the extension as critical.
Bytes extension(std::string_view type, const Bytes& value) {
  return sequence({oid(type), hex("01 01 FF"), element(kDerOctetString, {value})});
}

Bytes certificate(const Bytes& keyAlgorithm, const Bytes& key) {
  const Bytes algorithm = sequence({oid("1.2.840.113549.1.1.11"), hex("05 00")});
  // Three string types give the text conversion different work: UTF-8, two-byte characters and
  // single bytes above ASCII.
  const Bytes name = sequence({attribute("2.5.4.3", kDerUtf8String, text("Ann")),
                               attribute("2.5.4.10", kDerBmpString, hex("0041 00E9")),
                               attribute("2.5.4.7", kDerTeletexString, hex("41 E9"))});
  // Covers both time types: a leap day in UTCTime, and a GeneralizedTime whose offset of one hour
  // puts it in the previous year in UTC.
  const Bytes validity = sequence(
      {element(kDerUtcTime, {text("240229120000Z")}), element(kDerGeneralizedTime, {text("20540101000000+0100")})});
  // Identifier 2.999.1 tests a large second arc: the first two arcs combine to 2 * 40 + 999 =
  // 1079, which takes two bytes, 88 37.
  const Bytes extensions = sequence({extension("2.5.29.19", hex("30 03 01 01 FF")),
                                     extension("2.5.29.37", sequence({oid("1.3.6.1.5.5.7.3.2"), oid("2.999.1")}))});
  const Bytes keyInfo = sequence({keyAlgorithm, element(kDerBitString, {hex("00"), key})});
  // The leading bytes are version 3, stored as 2, and serial number 7. The name appears twice, as
  // issuer and as subject. The closing BIT STRING is a dummy signature of one zero byte.
  return sequence({sequence({hex("A0 03 02 01 02  02 01 07"), algorithm, name, validity, name, keyInfo,
                             element(derConstructedTag(3), {extensions})}),
                   algorithm, hex("03 02 00 00")});
}

}  // namespace

// Blanks may stand only between pairs: "0041 00E9" gives 00 41 00 E9. Digits must come in complete
// pairs, and stoi throws when a pair does not start with a number.
Bytes hex(std::string_view digits) {
  Bytes bytes;
  while (!digits.empty()) {
    const bool isBlank = digits.front() == ' ';
    if (!isBlank) bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(digits.substr(0, 2)), nullptr, 16)));
    digits.remove_prefix(isBlank ? 1 : 2);
  }
  return bytes;
}

Bytes text(std::string_view characters) { return {characters.begin(), characters.end()}; }

Bytes join(std::initializer_list<Bytes> pieces) {
  Bytes whole;
  for (const Bytes& piece : pieces) whole.insert(whole.end(), piece.begin(), piece.end());
  return whole;
}

Bytes element(uint8_t tag, std::initializer_list<Bytes> pieces) {
  const Bytes content = join(pieces);
  // The unary plus turns the lambda into a function pointer, without which `written` could not
  // deduce its record type.
  const auto writeLength = +[](const size_t& length, ByteWriter& out) { derPutLength(out, length); };
  return join({{tag}, written(writeLength, content.size()), content});
}

Bytes rsaCertificate() {
  // The modulus starts with a set bit, so a 00 goes before it to keep the INTEGER positive.
  return certificate(sequence({oid("1.2.840.113549.1.1.1"), hex("05 00")}),
                     sequence({element(kDerInteger, {hex("00"), Bytes(16, 0xC5)}), hex("02 03 01 00 01")}));
}

Bytes ecCertificate() {
  // Every byte of the point, coordinates included, repeats the marker for the uncompressed form;
  // only the length and first byte are realistic.
  return certificate(sequence({oid("1.2.840.10045.2.1"), oid(kOidCurveP256)}),
                     Bytes(1 + 2 * ecCoordinateSize(256), kEcPointUncompressed));
}

}  // namespace vornik::fuzz
