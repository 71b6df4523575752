#include "pkcs11/token/logon_owner.h"

#include <windows.h>

#include <sddl.h>
#include <wincrypt.h>

#include "property/property.h"
#include "tool/base/thread_data.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"SingleLogon"};

constexpr char kOidNameAttributes[] = "2.5.4.";
enum EntryIndex { kSubjectEntry, kAlternativeNameEntry, kEntryCount = 3 };

using Certificate = UniqueHandle<PCCERT_CONTEXT, CertFreeCertificateContext>;

Status failedCall(const char* message) {
  const Status rv = lastWin32Failure();
  kTrace.hex("rv", rv).message(message);
  return rv;
}

uint32_t failedLookup(const char* message) {
  const DWORD error = GetLastError();
  kTrace.hex("rv", error).message(message);
  return error != ERROR_SUCCESS ? error : ERROR_NONE_MAPPED;
}

Status parseCertificate(ByteView der, Certificate& certificate) {
  certificate.reset(CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(),
                                                 static_cast<DWORD>(der.size())));
  return certificate ? kOk : failedCall("CertCreateCertificateContext failed");
}

uint32_t lookUpSid(const wchar_t* account, Buffer& sid) {
  DWORD sidSize = 0;
  DWORD domainLength = 0;
  SID_NAME_USE use = SidTypeUnknown;
  LookupAccountNameW(nullptr, account, nullptr, &sidSize, nullptr, &domainLength, &use);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return failedLookup("LookupAccountNameW-1 failed");

  Vector<wchar_t> domain;
  if (sid.allocate(sidSize) != kOk || domain.allocate(domainLength) != kOk) return ERROR_OUTOFMEMORY;
  if (!LookupAccountNameW(nullptr, account, sid.data(), &sidSize, domain.data(), &domainLength, &use)) {
    return failedLookup("LookupAccountNameW-2 failed");
  }
  return ERROR_SUCCESS;
}

ByteView viewOf(const CRYPT_DATA_BLOB& blob) { return {blob.pbData, blob.cbData}; }

Status fillEntries(const CERT_INFO& info, Vector<SINGLE_LOGON_EXT>& entries) {
  if (entries.allocate(kEntryCount) != kOk) return CKR_HOST_MEMORY;
  TRY(singleLogonExtEntryInit(entries[kSubjectEntry], kOidNameAttributes, 1, viewOf(info.Subject)));
  const CERT_EXTENSION* const name = CertFindExtension(szOID_SUBJECT_ALT_NAME2, info.cExtension, info.rgExtension);
  if (!name || name->Value.cbData == 0) return kOk;
  return singleLogonExtEntryInit(entries[kAlternativeNameEntry], szOID_SUBJECT_ALT_NAME2, name->fCritical,
                                 viewOf(name->Value));
}

}  // namespace

Status getCertificateUPN(ByteView certificate, PrincipalName& upn) {
  const TraceScope trace(kModule);
  return trace.run([&] {
    Certificate parsed;
    TRY(parseCertificate(certificate, parsed));
    PrincipalName name{};
    if (CertGetNameStringW(parsed.get(), CERT_NAME_UPN_TYPE, 0, nullptr, name.data(), kMaxPath) == 0) {
      return failedCall("CertGetNameStringW failed");
    }
    upn = name;
    trace.wstr("upn", upn.data()).message("CERT_NAME_UPN_TYPE");
    return kOk;
  });
}

uint32_t getSidFromUPN(const PrincipalName& upn, PathString& sid) {
  const TraceScope trace(kModule);
  return trace.run([&]() -> uint32_t {
    if (upn.front() == L'\0') return ERROR_INVALID_PARAMETER;
    Buffer binary;
    if (const uint32_t error = lookUpSid(upn.data(), binary)) return error;
    UniqueHandle<char*, LocalFree> text;
    if (!ConvertSidToStringSidA(binary.data(), text.put())) return failedLookup("ConvertSidToStringSidA failed");
    sid = PathString(text.get());
    trace.str("sidStr", sid.c_str());
    return ERROR_SUCCESS;
  });
}

Status getCertificateExtForSingleLogon(ByteView certificate, Vector<SINGLE_LOGON_EXT>& entries) {
  return TraceScope(kModule).run([&] {
    Vector<SINGLE_LOGON_EXT> found;
    if (PropString oids; vkPropGetStr(kPropSingleLogonOids, oids) == kOk && !oids.empty()) {
      Certificate parsed;
      TRY(parseCertificate(certificate, parsed));
      TRY(fillEntries(*parsed.get()->pCertInfo, found));
    }
    entries = std::move(found);
    return kOk;
  });
}

Status singleLogonExtEntryInit(SINGLE_LOGON_EXT& entry, const char* name, int32_t value, ByteView data) {
  return TraceScope(kModule).run([&] {
    if (entry.data.assign(data) != kOk) return CKR_HOST_MEMORY;
    entry.name = name;
    entry.value = value;
    return kOk;
  });
}

}  // namespace vornik
