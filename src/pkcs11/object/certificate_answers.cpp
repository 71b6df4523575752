/*
 * Answers the attributes of a certificate object. Fields such as the issuer are cut from its DER
 * value, and the container name comes from the key that belongs to it. obReadCertificate settles
 * these first, leaves the rest of the template to obReadAttributes, and only then makes up a
 * friendly name if none came back. That last step uses the certificate parsed in the first.
 */
#include "crypto/digest.h"
#include "pkcs11/object/certificate_search.h"
#include "pkcs11/object/class_answers.h"
#include "pkcs11/object/friendly_name.h"
#include "property/property.h"
#include "tool/base/table.h"
#include "tool/der/x509.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

// Any of these makes parsing necessary. CKA_VALUE alone does not, though answerFromDer fills it
// too once the DER has been read.
constexpr uint32_t kFromDer[] = {CKA_SUBJECT, CKA_ISSUER, CKA_SERIAL_NUMBER, CKA_CHECK_VALUE, VKCKA_CERTIFICATE_FNAME};

// The views point into `der`, which must stay unchanged while they are in use.
struct ParsedCertificate {
  Buffer der;
  ByteView serial;
  ByteView issuer;
  ByteView subject;
};

using CheckValue = ByteArray<3>;

Status certCheckValue(ByteView certificate, CheckValue& value) {
  DigestBytes digest;
  TRY(cryptoHash(cryptoAlgSha1, {certificate}, digest));
  // Keeps the first three of the digest's 20 bytes.
  copyPadded(digest.view(), value);
  return kOk;
}

Status parseCertificate(PKCS_OBJECT& object, ParsedCertificate& certificate) {
  TRY(obGetAttributeAlloc(object, CKA_VALUE, certificate.der));
  const auto serial = x509GetSerial(certificate.der);
  const auto issuer = x509GetIssuer(certificate.der);
  const auto subject = x509GetSubject(certificate.der);
  // All three parts must be there, even when the template asks for one of them.
  if (!serial || !issuer || !subject) return CKR_DEVICE_ERROR;
  kTrace.buf("sn", *serial).message("Cert serial");
  certificate.serial = *serial;
  certificate.issuer = *issuer;
  certificate.subject = *subject;
  return kOk;
}

// A node of any other type passes through untouched and is left to the later steps.
Status answerFromDer(const ParsedCertificate& certificate, ATT_NODE& node) {
  if (node.type == CKA_VALUE) attCopyOut(node, certificate.der);
  if (node.type == CKA_SUBJECT) attCopyOut(node, certificate.subject);
  if (node.type == CKA_ISSUER) attCopyOut(node, certificate.issuer);
  if (node.type == CKA_SERIAL_NUMBER) attCopyOut(node, certificate.serial);
  if (node.type == CKA_CHECK_VALUE) {
    CheckValue value;
    TRY(certCheckValue(certificate.der, value));
    attCopyOut(node, value);
  }
  return kOk;
}

Status answerKeyContainer(PKCS_OBJECT& object, ATT_NODE& node) {
  Buffer name;
  // A certificate without a key is answered with an empty name, whereas a key whose name cannot be
  // read is an error.
  if (PKCS_OBJECT* const key = obFindKeyForCert(object)) TRY(obGetAttributeAlloc(*key, VKCKA_CAPI_KEY_CONTAINER, name));
  attCopyOut(node, name);
  return kOk;
}

CertificateKeyUse keyUseOf(PKCS_OBJECT& certificate) {
  PKCS_OBJECT* const key = obFindKeyForCert(certificate);
  if (!key) return CertificateKeyUse::kNoKey;
  const bool signs = obGetULong(*key, CKA_SIGN) || obGetULong(*key, CKA_SIGN_RECOVER);
  // A key that both signs and decrypts is kAny, and so is one that does neither.
  return signs && !obGetULong(*key, CKA_DECRYPT) ? CertificateKeyUse::kSignatureOnly : CertificateKeyUse::kAny;
}

}  // namespace

Status obReadCertificate(PKCS_OBJECT& object, ATT_TEMPLATE& attributes) {
  if (ATT_NODE* const type = tmplFind(attributes, CKA_CERTIFICATE_TYPE)) attReturnULong(*type, CKC_X_509);

  ParsedCertificate certificate;
  if (attributes.find([](const ATT_NODE& node) { return contains(kFromDer, node.type); })) {
    TRY(parseCertificate(object, certificate));
    for (ATT_NODE& node : attributes) TRY(answerFromDer(certificate, node));
  }
  if (ATT_NODE* const container = tmplFind(attributes, VKCKA_CAPI_KEY_CONTAINER)) {
    TRY(answerKeyContainer(object, *container));
  }
  TRY(obReadAttributes(object, attributes));

  ATT_NODE* const name = tmplFind(attributes, VKCKA_CERTIFICATE_FNAME);
  if (!name || name->length != 0 || vkPropGetIntValue(kPropCalculateCertFriendlyName) == 0) return kOk;
  // The certificate has been parsed by now, because VKCKA_CERTIFICATE_FNAME is itself listed in
  // kFromDer.
  return obGetDefaultFriendlyName(certificate.der, certificate.subject, keyUseOf(object), *name);
}

}  // namespace vornik
