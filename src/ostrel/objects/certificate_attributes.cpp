/*
 * Works out the attributes of certificates from their DER bytes, for three sources: a file on the
 * card, "msroots" and a signing reader. A read fetches the certificate, looks in the table of its
 * source, then in the shared kFromDer, and gives an empty value for a type in neither. For a
 * certificate file, what needs no certificate is answered first, and the container has to be in
 * use before the file is looked for.
 */
#include "ostrel/objects/certificate_attributes.h"

#include "ostrel/objects/attribute_table.h"
#include "ostrel/objects/certificate_files.h"
#include "ostrel/objects/certificate_key.h"
#include "ostrel/objects/containers.h"
#include "ostrel/objects/handles.h"
#include "ostrel/objects/msroots.h"
#include "ostrel/objects/object_trace.h"
#include "ostrel/reader/signing_reader.h"
#include "ostrel/roles/role_ids.h"
#include "property/property.h"
#include "tool/der/pkcs7.h"
#include "tool/der/x509.h"

namespace vornik {
namespace {

// `der` is only a view, so the buffer behind it must outlive the Certificate. The functions below
// keep that buffer as a local until applyRules has returned.
struct Certificate {
  ByteView der;
  OBJ_TYPES type;
};
using Cert = const Certificate&;

// The getter is a template argument, so that each use is a plain function that fits a table row.
// An element that cannot be found is an error only for kObjCertificate, the type given to
// certificate files. A root certificate gets an empty value instead.
template <std::optional<ByteView> (*kGet)(ByteView)>
Status answerElement(Cert cert, ATT_NODE& node) {
  const std::optional<ByteView> element = kGet(cert.der);
  if (!element && cert.type == kObjCertificate) return CKR_DEVICE_ERROR;
  return answerWith(node, element.value_or(ByteView{}));
}

// A date that is missing or cannot be converted becomes a zeroed CK_DATE and not an error,
// whatever the type of the certificate.
template <std::optional<int64_t> (*kGet)(ByteView)>
Status answerDate(Cert cert, ATT_NODE& node) {
  const std::optional<int64_t> time = kGet(cert.der);
  return answerWith(node, time ? timeToCkDate(*time).value_or(CK_DATE{}) : CK_DATE{});
}

// Consulted only when the table of the source has no row for the type, so a row there wins over
// one here.
constexpr AttributeRule<Cert> kFromDer[] = {
    {CKA_CLASS, CKO_CERTIFICATE},
    {CKA_CERTIFICATE_TYPE, CKC_X_509},
    {CKA_VALUE, [](Cert cert, ATT_NODE& node) { return answerWith(node, cert.der); }},
    {CKA_LABEL, [](Cert cert, ATT_NODE& node) { return osr_certLabel(cert.der, node); }},
    {CKA_ID, [](Cert cert, ATT_NODE& node) { return osr_certId(cert.der, node); }},
    {CKA_ISSUER, answerElement<x509GetIssuer>},
    {CKA_SERIAL_NUMBER, answerElement<x509GetSerial>},
    {CKA_SUBJECT, answerElement<x509GetSubject>},
    {CKA_START_DATE, answerDate<x509GetNotBefore>},
    {CKA_END_DATE, answerDate<x509GetNotAfter>},
};

// Has the signature of a handler, so that the three readers can pass it to applyRules as the
// fallback.
Status osr_createFromMDFiles(Cert cert, ATT_NODE& node) { return applyRules(kFromDer, cert, node, emptyValue); }

// These are answered without the card.
constexpr AttributeRule<EngineHandle> kOfAnyFile[] = {
    {CKA_CLASS, CKO_CERTIFICATE},
    {CKA_CERTIFICATE_TYPE, CKC_X_509},
    {CKA_MODIFIABLE, true},
};

constexpr AttributeRule<Cert> kOfFile[] = {
    {CKA_CERTIFICATE_CATEGORY,
     [](Cert c) { return x509IsCA(c.der) ? CK_CERTIFICATE_CATEGORY_AUTHORITY : CK_CERTIFICATE_CATEGORY_TOKEN_USER; }},
    {CKA_TRUSTED, false},
    {CKA_JAVA_MIDP_SECURITY_DOMAIN, 0U},
    {VKCKA_CERTIFICATE_ARCHIVED, false},
};

// The category is a constant here, whereas kOfFile works it out from the certificate.
constexpr AttributeRule<Cert> kOfRoot[] = {
    {CKA_CERTIFICATE_CATEGORY, CK_CERTIFICATE_CATEGORY_AUTHORITY},
    {CKA_VALUE_LEN, [](Cert cert) { return cert.der.size(); }},
    {VKCKA_PIN_ROLE_ID, CKU_USER},
    {CKA_PRIVATE, false},
    {CKA_MODIFIABLE, false},
    {CKA_TRUSTED, false},
    {CKA_JAVA_MIDP_SECURITY_DOMAIN, 0U},
    {VKCKA_IDENTRUS_IDENTITY_KEY, false},
    {VKCKA_IDENTRUS_UTILITY_KEY, false},
    {VKCKA_CERTIFICATE_ARCHIVED, false},
    {VKCKA_DEVICE_OBJECT, false},
};

constexpr AttributeRule<Cert> kOfSigningReader[] = {
    {CKA_CERTIFICATE_CATEGORY,
     [](Cert cert) {
       return cert.type == kObjSwysCaCertificate ? CK_CERTIFICATE_CATEGORY_AUTHORITY
                                                 : CK_CERTIFICATE_CATEGORY_UNSPECIFIED;
     }},
    {CKA_VALUE_LEN, [](Cert cert) { return cert.der.size(); }},
    {CKA_PRIVATE, false},
    {CKA_MODIFIABLE, false},
    {VKCKA_DEVICE_OBJECT, true},
};

// A certificate that has no container is the user's.
Status roleOfCertificate(TOKEN_CONTEXT& token, size_t index, ROLES& role) {
  size_t capacity = 0;
  TRY(containerCapacity(token, capacity));
  role = ROLES_PIN_USER;
  // An index at or past the capacity belongs to no container: with a capacity of 15, index 14 is
  // looked up and index 15 gets the user role at once.
  if (index >= capacity) return kOk;

  OSR_CONTAINER_INFO info;
  TRY(osr_getContainerInfo(token, index, info));
  // With the property set to anything but 0, an unused container does not stop the read, and its
  // recorded role is used.
  if (!info.is_used && vkPropGetIntValue(kPropDestroyCertificate) == 0) return CKR_OBJECT_HANDLE_INVALID;
  role = info.role_id;
  return kOk;
}

Status osr_formatReadCertAttr(TOKEN_CONTEXT& token, const FILE_REC& file, ATT_NODE& node) {
  Buffer der;
  TRY(osr_readCertificateObj(token, file, der));
  return applyRules(kOfFile, {der, kObjCertificate}, node, osr_createFromMDFiles);
}

}  // namespace

Status osr_formatCertAttr(TOKEN_CONTEXT& token, EngineHandle handle, ATT_NODE& node) {
  return traceAnswer(TraceScope(kFormatModule), node, [&] {
    // Comes before the container is looked at, so these rows are answered even for one that is not
    // in use.
    if (const auto* const rule = findRow(kOfAnyFile, node.type, &AttributeRule<EngineHandle>::type)) {
      return rule->apply(handle, node);
    }
    ROLES role = ROLES_NONE;
    TRY(roleOfCertificate(token, handleIndex(handle), role));
    // The role comes from the container and not from the certificate, so it can be given even when
    // the file is missing.
    if (node.type == VKCKA_PIN_ROLE_ID) return answerWith(node, osr_roleToUserType(role));

    CertFiles files;
    TRY(osr_formatCertHandleToObjIDs(token, handle, files));
    // Only the card file is read. A companion file on its own still gives kErrNotFound.
    return files.card ? osr_formatReadCertAttr(token, *files.card, node) : kErrNotFound;
  });
}

Status osr_formatCACertAttrMD(TOKEN_CONTEXT& token, EngineHandle handle, ATT_NODE& node) {
  return traceAnswer(TraceScope(kFormatModule), node, [&] {
    Buffer der;
    TRY(osr_MSROOTS_GetCert(token, handle, der));
    return applyRules(kOfRoot, {der, kObjRootCertificate}, node, osr_createFromMDFiles);
  });
}

Status osr_formatSWYSCertAttr(TOKEN_CONTEXT& token, EngineHandle handle, ATT_NODE& node) {
  return traceAnswer(TraceScope(kFormatModule), node, [&] {
    Buffer der;
    TRY(readSwysCertificate(token, handleIndex(handle), der));
    // The type is taken from the handle, because kOfSigningReader tells an authority's certificate
    // from others by it.
    return applyRules(kOfSigningReader, {der, handleType(handle)}, node, osr_createFromMDFiles);
  });
}

Status osr_getSizeCertObject(TOKEN_CONTEXT& token, EngineHandle handle, size_t& size) {
  CertFiles files;
  TRY(osr_formatCertHandleToObjIDs(token, handle, files));
  // Either file may be missing and then adds only the size of an empty record. A certificate file
  // of 900 bytes with a companion of 300 gives 1200. These are the sizes in the file records, so
  // nothing is read or unpacked.
  size = size_t{files.card.value_or(FILE_REC{}).size} + files.p11.value_or(FILE_REC{}).size;
  return kOk;
}

Status osr_getSizeCertMDObject(TOKEN_CONTEXT& token, EngineHandle handle, size_t& size) {
  Buffer der;
  TRY(osr_MSROOTS_GetCert(token, handle, der));
  size = der.size();
  return kOk;
}

Status readSwysCertificate(TOKEN_CONTEXT& token, size_t index, Buffer& certificate) {
  // The reader takes the index as one byte. 255 still fits, but 256 would turn into 0 in the cast
  // below and name another certificate.
  if (index > UINT8_MAX) return CKR_OBJECT_HANDLE_INVALID;
  TRY(osr_swysGetCertificate(token, static_cast<uint8_t>(index), certificate));
  ByteView first;
  // A result of 0 means that no certificate was taken out of a bundle, and the bytes stay as they
  // were read.
  return pkcs7NextCertificate(certificate, 0, first) != 0 ? certificate.assign(first) : kOk;
}

}  // namespace vornik
