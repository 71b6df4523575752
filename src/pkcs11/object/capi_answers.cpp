/*
 * Answers the attributes of the feature object that names the token's default key containers. Each
 * container attribute in the template starts its own search: readDefaultContainer lists the keys,
 * reads the user certificates, ranks each key by the certificate that matches it, and returns the
 * container name of the best. Nothing is kept between calls, so the answer follows the present
 * contents of the token.
 */
#include <compare>

#include "pkcs11/object/certificate_search.h"
#include "pkcs11/object/class_answers.h"
#include "tool/base/vector.h"
#include "tool/der/x509.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"PKCS11.capi"};

// How well a key's certificate suits the default container. The members count in this order.
struct Merit {
  bool smartCardLogon = false;
  bool enrollmentAgent = false;
  bool anyUsage = false;
  int64_t notBefore = 0;

  // Members are compared from the top, so moving one changes the choice. A smart card logon
  // certificate of 2015 beats an any-usage one of 2024; notBefore decides only between equal
  // flags.
  auto operator<=>(const Merit&) const = default;
};

Merit meritOf(ByteView certificate) {
  const auto notBefore = x509GetNotBefore(certificate);
  // Without a readable start date a certificate ranks no higher than none at all.
  if (!notBefore) return {};
  const bool logon = x509HasExtKeyUsage(certificate, kOidSmartCardLogon);
  // A certificate without the extension is not restricted in its use. The any-usage identifier
  // counts only when smart card logon is not recognised as well.
  const bool anyUsage = !x509FindExtension(certificate, kOidExtendedKeyUsage) ||
                        (!logon && x509HasExtKeyUsage(certificate, kOidAnyExtendedKeyUsage));
  return {logon, x509HasExtKeyUsage(certificate, kOidEnrollmentAgent), anyUsage, *notBefore};
}

Merit meritOfKey(PKCS_OBJECT& key, const Vector<Buffer>& certificates) {
  for (const Buffer& certificate : certificates) {
    // The first match settles the merit, even if a later certificate for the same key would rank
    // higher.
    if (obKeyMatchesCertificate(key, certificate)) return meritOf(certificate);
  }
  return {};
}

Status readCertificates(PkcsToken& token, Vector<Buffer>& certificates) {
  ValueList found;
  TRY(obFindUserCertificates(token, found));
  for (const LIST_VALUE_NODE& handle : found) {
    PKCS_OBJECT* const object = obFindByHandle(token, handle.value);
    Buffer der;
    // A certificate that cannot be found or read is passed over; only a failure to store one ends
    // the loop.
    if (object && obGetAttributeAlloc(*object, CKA_VALUE, der) == kOk) TRY(certificates.pushBack(std::move(der)));
  }
  return kOk;
}

// Among equals the later key wins. The name stays empty on a token without keys.
Status readDefaultContainer(PkcsToken& token, std::optional<uint32_t> keyType, Buffer& name) {
  ValueList keys;
  TRY(obFindContainerKeys(token, keyType, keys));
  if (keys.empty()) return kOk;
  Vector<Buffer> certificates;
  TRY(readCertificates(token, certificates));

  PKCS_OBJECT* best = nullptr;
  Merit bestMerit;
  for (const LIST_VALUE_NODE& handle : keys) {
    PKCS_OBJECT* const key = obFindByHandle(token, handle.value);
    if (!key) continue;
    const Merit merit = meritOfKey(*key, certificates);
    // Only a strictly lower merit is skipped, so an equal one takes over. `best` is tested as well
    // because a negative notBefore ranks below the initial Merit, and the first key must still be
    // taken.
    if (best && merit < bestMerit) continue;
    best = key;
    bestMerit = merit;
  }
  return best ? obGetAttributeAlloc(*best, VKCKA_CAPI_KEY_CONTAINER, name) : kOk;
}

void obReadProxy_CapiAttr(PKCS_OBJECT& object, ATT_NODE& node) {
  const TraceScope trace(kModule.api());
  trace.record("a", node, attTraceLengthPrinter);
  trace.run([&] {
    // CryptoAPI has no elliptic curves.
    const auto keyType = node.type == VKCKA_CNG_DEFAULT_KC ? std::nullopt : std::optional(CKK_RSA);
    Buffer name;
    // A failure is not passed on: the node then gets the name as it stands, empty unless the last
    // step filled it.
    ignoreStatus(readDefaultContainer(object.token, keyType, name));
    attCopyOut(node, name);
    trace.record("a", node, attTracePrinter);
  });
}

}  // namespace

Status obReadCapiProxy(PKCS_OBJECT& object, ATT_TEMPLATE& attributes) {
  for (ATT_NODE& node : attributes) {
    switch (node.type) {
      case CKA_CLASS: attReturnULong(node, CKO_HW_FEATURE); break;
      case CKA_HW_FEATURE_TYPE: attReturnULong(node, VKCKH_CAPI); break;
      // The three CAPI types all get the same RSA container, while the CNG type may name a key of
      // another type.
      case VKCKA_CAPI_DEFAULT_KC:
      case VKCKA_CAPI_ENROLL_KC:
      case VKCKA_CAPI_AUX_KC:
      case VKCKA_CNG_DEFAULT_KC: obReadProxy_CapiAttr(object, node); break;
      default: attSetStatus(node, CKR_ATTRIBUTE_TYPE_INVALID);
    }
  }
  return kOk;
}

}  // namespace vornik
