#include "tool/der/pkcs7.h"

#include "tool/der/der_writer.h"

namespace vornik {
namespace {

// 1.2.840.113549.1.7.1 and 1.2.840.113549.1.7.2
constexpr ByteArray<9> kOidData{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
constexpr ByteArray<9> kOidSignedData{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
constexpr ByteArray<1> kVersion{1};

constexpr uint8_t kContentTag = derConstructedTag(0);
constexpr uint8_t kCertificatesTag = derConstructedTag(0);
constexpr uint8_t kCrlsTag = derConstructedTag(1);

bool nextChildIs(uint8_t tag, ByteView content, DER_ITER& parent) {
  DER_ITER child;
  return derNextChild(tag, child, parent) && equalBytes(child.content, content);
}

bool openSignedData(ByteView bundle, DER_ITER& signedData) {
  DER_ITER contentInfo, content;
  return derOpenBuffer(kDerSequence, contentInfo, bundle) && nextChildIs(kDerOid, kOidSignedData, contentInfo) &&
         derNextChild(kContentTag, content, contentInfo) && derAtEnd(contentInfo) &&
         derNextChild(kDerSequence, signedData, content);
}

bool openCertificates(ByteView bundle, DER_ITER& certificates) {
  DER_ITER signedData, digestAlgorithms, contentInfo;
  return openSignedData(bundle, signedData) && nextChildIs(kDerInteger, kVersion, signedData) &&
         derNextChild(kDerSet, digestAlgorithms, signedData) && derNextChild(kDerSequence, contentInfo, signedData) &&
         nextChildIs(kDerOid, kOidData, contentInfo) && derNextChild(kCertificatesTag, certificates, signedData);
}

void putEmpty(ByteWriter& out, uint8_t tag) { derPutLength(out.u8(tag), 0); }

void putSignedData(ByteWriter& out, std::span<const ByteView> certificates) {
  const size_t signedData = derPutSequenceStart(out);
  derPutIntegerOne(out);
  putEmpty(out, kDerSet);  // digest algorithms

  const size_t contentInfo = derPutSequenceStart(out);
  derPutOid(out, kOidData);
  derFixLength(out, contentInfo);

  const size_t list = derPutTagStart(out, kCertificatesTag);
  for (const ByteView certificate : certificates) derPutBytes(out, certificate);
  derFixLength(out, list);

  putEmpty(out, kCrlsTag);
  putEmpty(out, kDerSet);  // signers
  derFixLength(out, signedData);
}

}  // namespace

size_t pkcs7NextCertificate(ByteView bundle, size_t position, ByteView& certificate) {
  DER_ITER list, next;
  if (!openCertificates(bundle, list) || !derSeek(list, bundle, position) || !derNextChild(kDerSequence, next, list)) {
    return 0;
  }
  certificate = next.element;
  return derPosition(list, bundle);
}

Status pkcs7BuildCertsOnly(std::span<const ByteView> certificates, Buffer& bundle) {
  return bundle.build([&](ByteWriter& out) {
    const size_t contentInfo = derPutSequenceStart(out);
    derPutOid(out, kOidSignedData);
    const size_t content = derPutTagStart(out, kContentTag);
    putSignedData(out, certificates);
    derFixLength(out, content);
    derFixLength(out, contentInfo);
  });
}

}  // namespace vornik
