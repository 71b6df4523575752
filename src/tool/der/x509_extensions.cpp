// The part of x509.h that reads a certificate's extensions.

#include "tool/der/x509.h"

namespace vornik {
namespace {

constexpr std::string_view kOidBasicConstraints = "2.5.29.19";
constexpr std::string_view kOidObsoleteBasicConstraints = "2.5.29.10";

struct RawExtension {
  DER_ITER oid, critical, value;
};

bool isTrue(const DER_ITER& boolean) { return ByteReader(boolean.content).u8() != 0; }

bool openExtensions(ByteView certificate, DER_ITER& list) {
  std::optional<X509_FIELDS> fields = x509Parse(certificate);
  return fields && derNextChild(kDerSequence, list, fields->extensions);
}

bool readExtension(DER_ITER& list, RawExtension& raw) {
  DER_ITER extension;
  if (!derNextChild(kDerSequence, extension, list) || !derNextChild(kDerOid, raw.oid, extension)) return false;
  derNextChild(kDerBoolean, raw.critical, extension);
  return derNextChild(kDerOctetString, raw.value, extension) && derAtEnd(extension);
}

bool findExtension(ByteView certificate, std::string_view oid, RawExtension& raw) {
  DER_ITER list;
  if (!openExtensions(certificate, list)) return false;
  while (readExtension(list, raw)) {
    if (derOidEquals(raw.oid.content, oid)) return true;
  }
  return false;
}

// The SEQUENCE that the value of an extension holds.
bool openExtensionValue(ByteView certificate, std::string_view oid, DER_ITER& sequence) {
  RawExtension raw;
  return findExtension(certificate, oid, raw) && derNextChild(kDerSequence, sequence, raw.value);
}

bool describe(const RawExtension& raw, X509Extension& extension) {
  if (!derOidToText(raw.oid.content, extension.oid)) return false;
  extension.critical = isTrue(raw.critical);
  extension.value = raw.value.element;
  return true;
}

}  // namespace

size_t x509NextExtension(ByteView certificate, size_t position, X509Extension& extension) {
  DER_ITER list;
  RawExtension raw;
  const bool found = openExtensions(certificate, list) && derSeek(list, certificate, position) &&
                     readExtension(list, raw) && describe(raw, extension);
  return found ? derPosition(list, certificate) : 0;
}

size_t x509GetExtKeyUsage(ByteView certificate, size_t position, OidText& usage) {
  DER_ITER usages, oid;
  const bool found = openExtensionValue(certificate, kOidExtendedKeyUsage, usages) &&
                     derSeek(usages, certificate, position) && derNextChild(kDerOid, oid, usages) &&
                     derOidToText(oid.content, usage);
  return found ? derPosition(usages, certificate) : 0;
}

std::optional<X509Extension> x509FindExtension(ByteView certificate, std::string_view oid) {
  RawExtension raw;
  X509Extension extension;
  if (!findExtension(certificate, oid, raw) || !describe(raw, extension)) return std::nullopt;
  return extension;
}

bool x509HasExtKeyUsage(ByteView certificate, std::string_view oid) {
  DER_ITER usages, usage;
  if (!openExtensionValue(certificate, kOidExtendedKeyUsage, usages)) return false;
  while (derNextChild(kDerOid, usage, usages)) {
    if (derOidEquals(usage.content, oid)) return true;
  }
  return false;
}

bool x509IsCA(ByteView certificate) {
  DER_ITER constraints, authority;
  if (openExtensionValue(certificate, kOidBasicConstraints, constraints) &&
      derNextChild(kDerBoolean, authority, constraints) && isTrue(authority)) {
    return true;
  }
  return openExtensionValue(certificate, kOidObsoleteBasicConstraints, constraints);
}

}  // namespace vornik
