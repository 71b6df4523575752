#include "ostrel/objects/certificate_store.h"

#include "ostrel/engine/card_memory.h"
#include "ostrel/files/directories.h"
#include "ostrel/files/named_files.h"
#include "ostrel/keys/key_id.h"
#include "ostrel/objects/certificate_files.h"
#include "ostrel/objects/certificate_key.h"
#include "ostrel/objects/companion_files.h"
#include "ostrel/objects/compression.h"
#include "ostrel/objects/containers.h"
#include "ostrel/objects/damage.h"
#include "ostrel/objects/default_container.h"
#include "ostrel/objects/handles.h"
#include "ostrel/objects/key_facts.h"
#include "ostrel/objects/msroots.h"
#include "ostrel/objects/object_trace.h"
#include "ostrel/roles/login.h"
#include "pkcs11/object/template.h"
#include "tool/base/big_endian.h"
#include "tool/base/scope_exit.h"
#include "tool/der/x509.h"

namespace vornik {
namespace {

// The card memory that a certificate may take beyond its own length.
constexpr size_t kCertificateOverhead = 1024;
constexpr int kAnyRole = 255;

// Where a certificate goes.
struct CertificatePlace {
  size_t index = 0;
  KeySpec spec = kSpecNone;
  ROLES role = ROLES_PIN_USER;
  bool isPrivate = false;
  bool scLogon = false;

  FileName fileName() const { return osr_formatContIndexToCertName(index, {usageOfSpec(spec), isPrivate}).card; }
};

// Whether the key that `place` names has no certificate yet and is the certificate's.
Status awaitsCertificate(TOKEN_CONTEXT& token, const CertificatePlace& place, const CertificateKey& wanted,
                         bool& awaits) {
  FILE_REC existing;
  if (const Status rv = osr_findEF(token, kMscpDir, place.fileName().view(), existing); rv != kErrNotFound) return rv;

  CardKey key;
  TRY(osr_getKeyId(token, ContainerUse::kUsed, place.spec, place.index, key));
  Buffer publicKey;
  TRY(readPublicKey(token, key, publicKey));
  awaits = key.isEcc ? equalBytes(X509EcPublicKey{.curveOid = {}, .point = publicKey}.x(), wanted.compact)
                     : toolCompareBigEndian(publicKey, wanted.compact);
  return kOk;
}

bool isInUse(size_t index, const CONTAINER_MAP_RECORD& record, const OSR_CONTAINER_INFO& info) {
  kTrace.dec("i", index).hex("cm->Flags", record.flags).flag("ci->is_used", info.is_used);
  kTrace.message(record.flags == 0 ? "Container not in use (cMap)"
                 : info.is_used    ? "Check container"
                                   : "Container not in use (cInfo)");
  return record.flags != 0 && info.is_used;
}

Status osr_getContainerByPubKey(TOKEN_CONTEXT& token, const CertificateKey& key,
                                std::optional<CertificatePlace>& found) {
  const TraceScope trace(kFormatModule);
  trace.dec("role", kAnyRole);
  return trace.run([&] {
    CONTAINERS_MAP map;
    TRY(osr_getContainersMap(token, map));
    CONTAINERS_INFO containers;
    TRY(osr_getContainersInfo(token, containers));
    for (size_t index = 0; index < std::min(map.size(), containers.count()) && !found; ++index) {
      const OSR_CONTAINER_INFO& info = containers.containersInfo[index];
      if (!isInUse(index, map[index], info)) continue;
      for (const ContainerKey& half : {info.exchange, info.signature}) {
        const CertificatePlace place{index, half.key_spec, info.role_id};
        bool awaits = false;
        if (half.exists() && !found) TRY(allowDamage(token, awaitsCertificate(token, place, key, awaits)));
        if (awaits) found = place;
      }
    }
    trace.dec("*cont_index", found ? static_cast<int>(found->index) : -1);
    return kOk;
  });
}

// The position in "mscp" of the file that holds the certificate, or none.
Status osr_getCertObjectByValue(TOKEN_CONTEXT& token, bool checkPriv, ByteView certificate,
                                std::optional<size_t>& fileIndex) {
  const TraceScope trace(kFormatModule);
  trace.flag("checkPriv", checkPriv);
  return trace.run([&] {
    if (checkPriv) TRY(osr_ensureLoginRole(token, ROLES_PIN_USER, Ensure::kLogin));
    FILE_DIR files;
    TRY(osr_readFileDir(token, kMscpDir, files));
    for (const FILE_REC& record : files) {
      const auto kind = certFileKind(record);
      if (fileIndex || !kind || (kind->isPrivate && !checkPriv)) continue;
      Buffer stored;
      TRY(allowDamage(token, osr_readCertificateObj(token, record, stored)));
      if (equalBytes(stored, certificate)) fileIndex = &record - files.begin();
    }
    trace.dec("*file_idx", tracedIndex(fileIndex));
    return kOk;
  });
}

Status osr_containerGetFreeRoot(TOKEN_CONTEXT& token, size_t& index) {
  const TraceScope trace(kFormatModule);
  return trace.run([&] {
    size_t last = 0;
    TRY(containerCapacity(token, last));
    FILE_DIR files;
    TRY(osr_readFileDir(token, kMscpDir, files));
    for (const FILE_REC& record : files) {
      const auto kind = certFileKind(record);
      if (!kind || kind->usage != kUsageExchange) continue;
      last = std::max(last, indexOfListedFile(record.fileName.view()).value_or(0));
    }
    if (last == UINT8_MAX) return CKR_DEVICE_MEMORY;
    index = last + 1;
    trace.dec("*cont_index", index);
    return kOk;
  });
}

Status placeAsRoot(TOKEN_CONTEXT& token, ByteView certificate, bool isAuthority, CertificatePlace& place) {
  std::optional<size_t> duplicate;
  TRY(osr_getCertObjectByValue(token, place.isPrivate, certificate, duplicate));
  if (duplicate) return kErrAlreadyExists;
  TRY(osr_containerGetFreeRoot(token, place.index));
  place.spec = osr_certKeySpec(certificate, kUsageExchange);
  return isAuthority && !place.isPrivate ? osr_MSROOTS_AddCert(token, certificate) : kOk;
}

Status placeCertificate(TOKEN_CONTEXT& token, ByteView certificate, CertificatePlace& place) {
  const auto issuer = x509GetIssuer(certificate);
  const auto subject = x509GetSubject(certificate);
  if (!issuer || !subject) return kErrInvalidData;
  const auto key = certificateKey(certificate);
  if (!key) {
    kTrace.message("Unknown algorithm");
    return kErrInvalidData;
  }

  std::optional<CertificatePlace> container;
  TRY(osr_getContainerByPubKey(token, *key, container));
  if (!container) return placeAsRoot(token, certificate, equalBytes(*issuer, *subject) || x509IsCA(certificate), place);
  if (place.isPrivate) return CKR_ATTRIBUTE_VALUE_INVALID;
  place = *container;
  place.scLogon = osr_isSmartCardLogonCert(certificate);
  return kOk;
}

Status osr_createCertObject(TOKEN_CONTEXT& token, const CertificatePlace& place, ByteView certificate) {
  const FileName name = place.fileName();
  const TraceScope trace(kFormatModule);
  trace.flag("priv", place.isPrivate).dec("role", place.role).dec("cont_index", place.index);
  trace.dec("keySpec", place.spec).str("certName", name.view()).flag("scLogon", place.scLogon);
  return trace.run([&] {
    if (place.isPrivate) TRY(osr_ensureLoginRole(token, ROLES_PIN_USER, Ensure::kLogin));
    Buffer stored;
    TRY(osr_compressData(certificate, stored));
    TRY(osr_checkFreeMemory(token, stored.size() + kCertificateOverhead));

    SCARD_PATH path;
    const FileAccess access = place.isPrivate ? kUserReadWrite : kEveryoneReadUserWrite;
    TRY(osr_CREATE_EF(token, kMscpDir, name.view(), stored.size(), access, &path));
    ScopeExit undo([&] { ignoreStatus(osr_DELETE(token, kMscpDir, name.view())); });
    TRY(osr_WRITE(token, kMscpDir, name.view(), path, stored));
    TRY(osr_setDefaultContainer(token, place.index, place.scLogon));
    undo.dismiss();
    return kOk;
  });
}

Status withdrawRoot(TOKEN_CONTEXT& token, const FILE_REC& file) {
  Buffer certificate;
  TRY(osr_readCertificateObj(token, file, certificate));
  return osr_MSROOTS_DeleteCert(token, certificate);
}

}  // namespace

Status osr_createCertificate(TOKEN_CONTEXT& token, const ATT_TEMPLATE& attributes, EngineHandle& handle) {
  const TraceScope trace(kFormatModule);
  return trace.run([&] {
    const ByteView certificate = tmplGetBytes(attributes, CKA_VALUE);
    if (certificate.empty()) return kErrInvalidData;
    CertificatePlace place{.isPrivate = tmplGetULong(attributes, CKA_PRIVATE) != 0};
    if (place.isPrivate && tmplGetULong(attributes, CKA_CERTIFICATE_CATEGORY) != CK_CERTIFICATE_CATEGORY_AUTHORITY) {
      return CKR_ATTRIBUTE_VALUE_INVALID;
    }
    TRY(placeCertificate(token, certificate, place));
    TRY(osr_createCertObject(token, place, certificate));
    handle = makeHandle(kObjCertificate, place.spec, place.index);
    trace.hex("*handle", handle);
    return kOk;
  });
}

Status osr_delCertObject(TOKEN_CONTEXT& token, EngineHandle handle) {
  const TraceScope trace(kFormatModule);
  trace.hex("handle", handle);
  return trace.run([&] {
    size_t capacity = 0;
    TRY(containerCapacity(token, capacity));
    CertFiles files;
    TRY(osr_formatCertHandleToObjIDs(token, handle, files));
    if (files.card && handleIndex(handle) >= capacity) TRY(allowStatus(kErrNotFound, withdrawRoot(token, *files.card)));
    return files.p11 ? allowStatus(kErrNotFound, osr_DELETE(token, kP11Dir, files.p11->fileName.view())) : kOk;
  });
}

Status osr_delCACertMDObject(TOKEN_CONTEXT& token, EngineHandle handle) {
  return osr_MSROOTS_DeleteCert2(token, handle);
}

}  // namespace vornik
