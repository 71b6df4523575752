#include "tool/der/x509.h"

#include "tool/base/big_endian.h"
#include "tool/der/der_time.h"
#include "tool/der/ec_encoding.h"

namespace vornik {
namespace {

constexpr int kLastVersion = 2;

// The numbers of the tagged fields.
constexpr uint8_t kVersionField = 0;
constexpr uint8_t kIssuerIdField = 1;
constexpr uint8_t kSubjectIdField = 2;
constexpr uint8_t kExtensionsField = 3;

bool readVersion(DER_ITER& toBeSigned, int& version) {
  DER_ITER field, number;
  if (!derNextChild(derConstructedTag(kVersionField), field, toBeSigned)) return true;
  if (!derNextChild(kDerInteger, number, field) || !derAtEnd(field) || number.content.size() != 1) return false;
  version = number.content.front();
  return version <= kLastVersion;
}

bool readValidity(DER_ITER& toBeSigned, X509_FIELDS& fields) {
  DER_ITER validity;
  return derNextChild(kDerSequence, validity, toBeSigned) && derNextChild(kDerAnyTag, fields.notBefore, validity) &&
         derNextChild(kDerAnyTag, fields.notAfter, validity) && derAtEnd(validity);
}

void readOptionalField(uint8_t number, DER_ITER& field, DER_ITER& toBeSigned) {
  derNextChildEither(derConstructedTag(number), derPrimitiveTag(number), field, toBeSigned);
}

bool readToBeSigned(DER_ITER& certificate, X509_FIELDS& fields) {
  DER_ITER toBeSigned;
  const bool required = derNextChild(kDerSequence, toBeSigned, certificate) &&
                        readVersion(toBeSigned, fields.version) &&
                        derNextChild(kDerInteger, fields.serialNumber, toBeSigned) &&
                        derNextChild(kDerSequence, fields.signature, toBeSigned) &&
                        derNextChild(kDerSequence, fields.issuer, toBeSigned) && readValidity(toBeSigned, fields) &&
                        derNextChild(kDerSequence, fields.subject, toBeSigned) &&
                        derNextChild(kDerSequence, fields.subjectPublicKeyInfo, toBeSigned);
  if (!required) return false;
  readOptionalField(kIssuerIdField, fields.issuerUniqueID, toBeSigned);
  readOptionalField(kSubjectIdField, fields.subjectUniqueID, toBeSigned);
  readOptionalField(kExtensionsField, fields.extensions, toBeSigned);
  return derAtEnd(toBeSigned);
}

std::optional<ByteView> elementOf(ByteView certificate, DER_ITER X509_FIELDS::*field) {
  const std::optional<X509_FIELDS> fields = x509Parse(certificate);
  if (!fields) return std::nullopt;
  return ((*fields).*field).element;
}

// `key` is the content of the BIT STRING behind its count of padding bits.
bool readPublicKeyInfo(ByteView certificate, DER_ITER& algorithm, ByteView& key) {
  std::optional<X509_FIELDS> fields = x509Parse(certificate);
  if (!fields) return false;
  DER_ITER& info = fields->subjectPublicKeyInfo;
  DER_ITER bits;
  if (!derNextChild(kDerSequence, algorithm, info) || !derNextChild(kDerBitString, bits, info) || !derAtEnd(info) ||
      bits.content.empty()) {
    return false;
  }
  key = bits.content.subspan(1);
  return true;
}

}  // namespace

std::optional<X509_FIELDS> x509Parse(ByteView certificate) {
  X509_FIELDS fields;
  DER_ITER outer;
  const bool wellFormed = derOpen(kDerSequence, outer, certificate) && certificate.empty() &&
                          readToBeSigned(outer, fields) &&
                          derNextChild(kDerSequence, fields.signatureAlgorithm, outer) &&
                          derNextChild(kDerBitString, fields.signatureValue, outer) && derAtEnd(outer);
  if (!wellFormed) return std::nullopt;
  return fields;
}

std::optional<ByteView> x509GetSerial(ByteView certificate) {
  return elementOf(certificate, &X509_FIELDS::serialNumber);
}

std::optional<ByteView> x509GetIssuer(ByteView certificate) { return elementOf(certificate, &X509_FIELDS::issuer); }

std::optional<ByteView> x509GetSubject(ByteView certificate) { return elementOf(certificate, &X509_FIELDS::subject); }

std::optional<int64_t> x509GetNotBefore(ByteView certificate) {
  const std::optional<X509_FIELDS> fields = x509Parse(certificate);
  return fields ? derTime(fields->notBefore) : std::nullopt;
}

std::optional<int64_t> x509GetNotAfter(ByteView certificate) {
  const std::optional<X509_FIELDS> fields = x509Parse(certificate);
  return fields ? derTime(fields->notAfter) : std::nullopt;
}

std::optional<ByteView> x509GetRsaPublicKey(ByteView certificate) {
  DER_ITER algorithm, numbers, modulus, exponent;
  ByteView key;
  const bool wellFormed = readPublicKeyInfo(certificate, algorithm, key) && derOpen(kDerSequence, numbers, key) &&
                          key.empty() && derNextChild(kDerInteger, modulus, numbers) &&
                          derNextChild(kDerInteger, exponent, numbers) && derAtEnd(numbers);
  const ByteView significant = toolSkipLeadingZeros(modulus.content);
  if (!wellFormed || significant.empty()) return std::nullopt;
  return significant;
}

std::optional<X509EcPublicKey> x509GetEcPublicKey(ByteView certificate) {
  DER_ITER algorithm, keyType, curve;
  ByteView point;
  const bool wellFormed = readPublicKeyInfo(certificate, algorithm, point) &&
                          derNextChild(kDerOid, keyType, algorithm) && derNextChild(kDerOid, curve, algorithm) &&
                          derAtEnd(algorithm) && !point.empty() && point.front() == kEcPointUncompressed;
  if (!wellFormed) return std::nullopt;
  const X509EcPublicKey key{derFindCurveOid(curve.element), point};
  if (!derIsCurvePointSize(key.curveOid, key.xy())) return std::nullopt;
  return key;
}

}  // namespace vornik
