#include "minidriver/certificate_hook.h"

#include "minidriver/card_files.h"
#include "minidriver/event_log.h"
#include "minidriver/object_lookup.h"
#include "ostrel/objects/certificate_files.h"
#include "ostrel/objects/companion_files.h"
#include "ostrel/objects/compression.h"
#include "pkcs11/object/certificate_search.h"
#include "pkcs11/token/logon_owner.h"
#include "pkcs11/token/single_logon.h"
#include "tool/base/text.h"
#include "tool/der/x509.h"
#include "tool/host/process.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"cmCert"};

FileName certFileName(bool signature, size_t index) {
  return osr_formatContIndexToCertName(index, {signature ? kUsageSignature : kUsageExchange}).card;
}

Status readCertFile(PkcsToken& token, std::string_view file, Buffer& certificate) {
  CardFileInfo info;
  TRY(cmGetFileInfo(token, kMscpDir, file, info));
  if (certificate.allocate(info.size) != kOk) return CKR_HOST_MEMORY;
  return cmReadFile(token, kMscpDir, file, certificate);
}

void report(EventKind kind, const PkcsToken& token, Status status, ByteView certificate) {
  LogEvent(kind, token.serial, status, x509GetSerial(certificate).value_or(ByteView{}));
}

Status destroyCertObject(PkcsToken& token, CertFile file) {
  PKCS_OBJECT* object = nullptr;
  const Status rv = cmPkiGetCert(token, file.index, file.signature, object);
  if (rv == kOk) return cmDestroyObject(*object);
  // kErrInvalidArgument is for an index that no container has.
  return rv == kErrNotFound || rv == kErrInvalidArgument || cmIsCmckProcess() ? kOk : rv;
}

Status deleteCertFile(PkcsToken& token, std::string_view file) {
  const std::optional<CertFile> parsed = cmParseCertFileName(file);
  if (parsed) TRY(destroyCertObject(token, *parsed));
  return cmDeleteFile(token, kMscpDir, file);
}

// Under the account's name, and under its SID when Windows knows the account.
Status storePinFor(PkcsToken& token, ByteView certificate) {
  PrincipalName upn{};
  TRY(getCertificateUPN(certificate, upn));
  Vector<SINGLE_LOGON_EXT> entries;
  ignoreStatus(getCertificateExtForSingleLogon(certificate, entries));
  Buffer pin;
  TRY(token.userPinCopy.copyTo(pin));

  PathString owner;
  if (toolWideToAnsi(owner.storage(), withTerminator(upn.data())) == 0) return kErrInvalidData;
  const Status rv = tokenSingleLogonSetPin(token, pin, owner.c_str(), entries);
  PathString sid;
  return getSidFromUPN(upn, sid) == 0 ? tokenSingleLogonSetPin(token, pin, sid.c_str(), entries) : rv;
}

}  // namespace

std::optional<CertFile> cmParseCertFileName(std::string_view file) {
  size_t index = 0;
  if (file.size() != certFileName(false, 0).size() || osr_parseFileNameIndex(file, index) != kOk) return std::nullopt;
  for (const bool signature : {false, true}) {
    if (equalIgnoringCase(file, certFileName(signature, index).view())) {
      return CertFile{signature, static_cast<uint8_t>(index)};
    }
  }
  return std::nullopt;
}

bool cmIsCertFile(std::string_view file) { return cmParseCertFileName(file).has_value(); }

Status writeCert(PkcsToken& token, std::string_view file, ByteView data) {
  const TraceScope trace(kModule);
  trace.str("file", file);
  return trace.run([&] {
    if (!eventLogWanted()) return cmWriteFile(token, kMscpDir, file, data);
    Buffer certificate;
    TRY(certificate.assign(data));
    TRY(unpackObject(certificate));
    const Status rv = cmWriteFile(token, kMscpDir, file, data);
    report(kEventCertificateWritten, token, rv, certificate);
    return rv;
  });
}

Status removeCert(PkcsToken& token, std::string_view file) {
  const TraceScope trace(kModule);
  trace.str("file", file);
  return trace.run([&] {
    if (!eventLogWanted()) return deleteCertFile(token, file);
    // The file is read for the event's sake alone: one that cannot be read is deleted all the same.
    Buffer certificate;
    const Status read = readCertFile(token, file, certificate);
    if (isOutOfMemory(read)) return read;
    if (read == kOk) TRY(unpackObject(certificate));
    const Status rv = deleteCertFile(token, file);
    if (rv != kErrNotFound && rv != kScardFileNotFound) report(kEventCertificateRemoved, token, rv, certificate);
    return rv;
  });
}

Status cmListCertObjects(PkcsToken& token, ValueList& certificates) {
  return obFindUserCertificates(token, certificates);
}

void setSidFromCertificate(PkcsToken& token, bool sign, uint8_t index) {
  const TraceScope trace(kModule);
  trace.flag("sign", sign).dec("index", index);
  ignoreStatus(trace.run([&] {
    if (!isSystemOrServiceProcess() || !isSingleLogonOn()) return kOk;
    Buffer certificate;
    TRY(readCertFile(token, certFileName(sign, index).view(), certificate));
    if (certificate.size() < kMinCertificateFileSize) return kErrInvalidData;
    TRY(unpackObject(certificate));
    return storePinFor(token, certificate);
  }));
}

}  // namespace vornik
