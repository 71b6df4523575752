/*
 * Builds the lists of certificate and key handles that match a search. Certificates are gathered
 * in a fixed order: the roots, the card's certificate files, then a signing reader's own if the
 * search asks for them. The order matters, because a card file that equals a listed root takes
 * over that root's entry. Keys come from a walk over the containers, with at most two handles for
 * each. Card files and container halves go through allowDamage one by one, so that a damaged one
 * need not hide the rest.
 */
#include "ostrel/objects/listings.h"

#include "ostrel/files/directories.h"
#include "ostrel/keys/key_id.h"
#include "ostrel/objects/certificate_attributes.h"
#include "ostrel/objects/certificate_files.h"
#include "ostrel/objects/certificate_key.h"
#include "ostrel/objects/companion_files.h"
#include "ostrel/objects/containers.h"
#include "ostrel/objects/damage.h"
#include "ostrel/objects/key_facts.h"
#include "ostrel/objects/msroots.h"
#include "ostrel/objects/object_trace.h"
#include "ostrel/reader/signing_reader.h"
#include "ostrel/roles/login.h"
#include "ostrel/roles/pin_info.h"

namespace vornik {
namespace {

// A search that names no role counts as one for CKU_USER. A user type that maps to no role fails
// the whole search.
Status roleOfSearch(const ATT_TEMPLATE& search, ROLES& role) {
  role = osr_roleFromUserType(tmplGetULong(search, VKCKA_PIN_ROLE_ID, CKU_USER));
  if (role != ROLES_NONE) return kOk;
  kTrace.message("Incorrect user ID");
  return CKR_TEMPLATE_INCONSISTENT;
}

// Certificates.

struct CertificateSearch {
  // Empty when the search names no category; both kinds are then listed.
  std::optional<bool> authority;
  // Set only when there are several slots. It limits the certificates that are not an authority's.
  std::optional<ROLES> onlyRole;
};

// Compares the whole certificate with the roots in the list, reading each from the token, up to
// the first match. The entry is changed in place, so the list keeps its length and order.
// `replaced` is not written without a match, so the caller must set it to false. A root that
// cannot be read ends the comparison with its error.
Status ReplaceMSROOTsCertiificateHandle(TOKEN_CONTEXT& token, ValueList& found, ByteView certificate,
                                        EngineHandle handle, bool& replaced) {
  for (LIST_VALUE_NODE& entry : found) {
    if (handleType(entry.value) != kObjRootCertificate) continue;
    Buffer root;
    TRY(osr_MSROOTS_GetCert(token, entry.value, root));
    if (!equalBytes(root, certificate)) continue;
    kTrace.hex("handleMD", entry.value).hex("handleP11", handle).message("Found duplication;replaced");
    entry.value = handle;
    replaced = true;
    break;
  }
  return kOk;
}

Status readNumber(TOKEN_CONTEXT& token, EngineHandle certificate, uint32_t type, uint32_t& value) {
  ATT_NODE node(type);
  TRY(osr_formatCertAttr(token, certificate, node));
  value = attGetULong(node);
  return kOk;
}

// A file that does not belong in the list is left out with kOk: its certificate has no usable key
// spec, its name has no index, or its category or owner does not fit. An error means that
// something could not be read or added.
Status listCertFile(TOKEN_CONTEXT& token, const CertificateSearch& wanted, const FILE_REC& file, CertFileKind kind,
                    ValueList& found) {
  Buffer certificate;
  TRY(osr_readCertificateObj(token, file, certificate));
  const KeySpec spec = osr_certKeySpec(certificate, kind.usage);
  if (spec == kSpecNone) return kOk;
  kTrace.str("fileDir.fileRecs[i].fileName", file.fileName.view()).message("Found certificate file");
  const std::optional<size_t> index = indexOfListedFile(file.fileName.view());
  if (!index) return kOk;

  // The certificate is named by its key's spec, so that it pairs with the key: kSpecEcdhP256 and
  // index 2 give 0x81060002.
  const EngineHandle handle = makeHandle(kObjCertificate, spec, *index);
  uint32_t category = 0;
  TRY(readNumber(token, handle, CKA_CERTIFICATE_CATEGORY, category));
  const bool authority = category == CK_CERTIFICATE_CATEGORY_AUTHORITY;
  // Without a wanted category, value_or yields the certificate's own kind and the test cannot
  // reject it.
  if (wanted.authority.value_or(authority) != authority) {
    kTrace.message("Incompatible category; continue");
    return kOk;
  }

  bool skip = false;
  // Only a public authority file can take a root's place, and `skip` then prevents a second entry.
  // A private one is added even beside an equal root. The owner is not checked for either.
  if (authority && !kind.isPrivate) {
    TRY(ReplaceMSROOTsCertiificateHandle(token, found, certificate, handle, skip));
  } else if (!authority && wanted.onlyRole) {
    CK_USER_TYPE owner = kNoUserType;
    TRY(readNumber(token, handle, VKCKA_PIN_ROLE_ID, owner));
    skip = owner != osr_roleToUserType(*wanted.onlyRole);
  }
  return skip ? kOk : listPushValue(found, handle);
}

Status osr_listCertObjects(TOKEN_CONTEXT& token, const ATT_TEMPLATE& search, bool multiSlot, ValueList& found) {
  ROLES role = ROLES_NONE;
  TRY(roleOfSearch(search, role));
  CertificateSearch wanted;
  // The role itself is needed with a single slot too, for the login to private files below.
  if (multiSlot) wanted.onlyRole = role;
  if (const ATT_NODE* const category = tmplFind(search, CKA_CERTIFICATE_CATEGORY)) {
    // Each category other than authority, the unspecified one included, becomes false here and is
    // matched as one group.
    wanted.authority = attGetULong(*category) == CK_CERTIFICATE_CATEGORY_AUTHORITY;
  }

  FILE_DIR files;
  TRY(osr_readFileDir(token, kMscpDir, files));
  for (const FILE_REC& file : files) {
    const std::optional<CertFileKind> kind = certFileKind(file);
    // The login is checked for private files alone. If it fails, the file is passed over and the
    // listing goes on.
    if (!kind || (kind->isPrivate && osr_ensureLoginRole(token, role, Ensure::kVerify) != kOk)) continue;
    TRY(allowDamage(token, listCertFile(token, wanted, file, *kind, found)));
  }
  return kOk;
}

Status listSwysCertificates(TOKEN_CONTEXT& token, ByteView indexes, OBJ_TYPES type, ValueList& found) {
  const bool ofDevice = type == kObjSwysCertificate;
  for (const uint8_t index : indexes) {
    Buffer certificate;
    // A certificate that cannot be read ends this list, but the handles added before it stay in
    // `found`.
    TRY(readSwysCertificate(token, index, certificate));
    const KeySpec spec = osr_certKeySpec(certificate, ofDevice ? kUsageSignature : kUsageExchange);
    if (spec == kSpecNone) continue;
    const EngineHandle handle = makeHandle(type, spec, index);
    kTrace.dec("index", index).hex("handle", handle).buf("certData", certificate);
    kTrace.message(ofDevice ? "DEV CERT" : "DEV CACERT");
    TRY(listPushValue(found, handle));
  }
  return kOk;
}

Status osr_listCertObjectsSwys(TOKEN_CONTEXT& token, ValueList& found) {
  SwysCertificatesMap map;
  TRY(osr_swysGetCertificatesMap(token, map));
  TRY(listSwysCertificates(token, map.device.view(), kObjSwysCertificate, found));
  return listSwysCertificates(token, map.authorities.view(), kObjSwysCaCertificate, found);
}

// Keys.

Status checkPublicKey(TOKEN_CONTEXT& token, const CardKey& key) {
  Buffer publicKey;
  // The key is read only to prove that it is there, and its bytes are dropped. A record can name a
  // key that the card does not have.
  const Status rv = readPublicKey(token, key, publicKey);
  if (rv == kErrNotFound) kTrace.message("Public key not found, possible artifact entry in  containers map");
  return rv;
}

Status osr_getContainerFileHandle(TOKEN_CONTEXT& token, OBJ_TYPES objType, size_t index, KeySpec spec,
                                  ValueList& found) {
  kTrace.hex("objType", objType).dec("i", index);
  // Not an error, as the caller offers both halves of a container whatever class is searched: an
  // ECDSA half is passed over here in a search for kObjRsaPublicKey, before any card lookup.
  if (isRsaSpec(spec) != (objType == kObjRsaPublicKey || objType == kObjRsaPrivateKey)) {
    kTrace.message("Possible incompatible key alg and requested object type");
    return kOk;
  }
  CardKey key;
  TRY(osr_getKeyId(token, ContainerUse::kUsed, spec, index, key));
  TRY(checkPublicKey(token, key));
  const EngineHandle handle = makeHandle(objType, spec, index);
  kTrace.dec("keySpec", spec).hex("handle", handle).message("Found key");
  return listPushValue(found, handle);
}

// Keys that need no PIN also show where the card's user needs none.
Status showsInSlot(TOKEN_CONTEXT& token, const ATT_TEMPLATE& search, const OSR_CONTAINER_INFO& info, bool& shows) {
  ROLES role = ROLES_NONE;
  TRY(roleOfSearch(search, role));
  bool userIsOpen = false;
  bool keyIsOpen = false;
  TRY(osr_isRoleWithoutPin(token, token.osr.userRole, userIsOpen));
  // A container's role may be none at all. keyIsOpen then stays false, and the key can show only
  // by its role.
  if (isRole(info.role_id)) TRY(osr_isRoleWithoutPin(token, info.role_id, keyIsOpen));
  // The second test does not depend on the searched role: when neither the user nor the key's role
  // needs a PIN, the key shows whichever role is asked for.
  shows = info.role_id == role || (userIsOpen && keyIsOpen);
  return kOk;
}

}  // namespace

Status osr_formatListCertificates(TOKEN_CONTEXT& token, const ATT_TEMPLATE& search, bool multiSlot, ValueList& found) {
  return TraceScope(kFormatModule).run([&] {
    constexpr uint32_t kAuthority = CK_CERTIFICATE_CATEGORY_AUTHORITY;
    // A search without a category counts as one for authorities here, so the roots are left out
    // only when it names another.
    if (tmplGetULong(search, CKA_CERTIFICATE_CATEGORY, kAuthority) == kAuthority) {
      TRY(allowDamage(token, osr_MSROOTS_Read(token, found)));
    }
    TRY(osr_listCertObjects(token, search, multiSlot, found));
    if (tmplGetULong(search, VKCKA_DEVICE_OBJECT) == 0) return kOk;
    // Any other reader fails here, each in its own way.
    const Status rv = osr_listCertObjectsSwys(token, found);
    // Only a lost card or a lack of memory is passed on. After other failures the certificates
    // found so far stand as the result.
    return isCardLost(rv) || isOutOfMemory(rv) ? rv : kOk;
  });
}

Status osr_formatListContainers(TOKEN_CONTEXT& token, const ATT_TEMPLATE& search, OBJ_TYPES objType, bool multiSlot,
                                ValueList& found) {
  const TraceScope trace(kFormatModule);
  trace.hex("objType", objType).flag("multiSlotSupport", multiSlot);
  return trace.run([&] {
    CONTAINERS_INFO containers;
    TRY(osr_getContainersInfo(token, containers));
    for (size_t index = 0; index < containers.count(); ++index) {
      const OSR_CONTAINER_INFO& info = containers.containersInfo[index];
      bool shows = info.is_used;
      // With a single slot the roles are not looked at, and a container in use is enough.
      if (shows && multiSlot) TRY(showsInSlot(token, search, info, shows));
      for (const ContainerKey& half : {info.signature, info.exchange}) {
        if (!shows || !half.exists()) continue;
        // Each half is judged alone, so damage to one need not hide the other. With RSA keys in
        // both halves of container 3, a search for kObjRsaPrivateKey adds 0x85020003 and then
        // 0x85010003.
        TRY(allowDamage(token, osr_getContainerFileHandle(token, objType, index, half.key_spec, found)));
      }
    }
    return kOk;
  });
}

}  // namespace vornik
