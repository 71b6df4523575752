// Whose PIN single logon keeps: the account that a certificate names, and the parts of it that identify the holder.
#pragma once

#include <array>

#include "pkcs11/token/single_logon.h"
#include "tool/base/format.h"
#include "tool/base/vector.h"

namespace vornik {

// Terminated.
using PrincipalName = std::array<wchar_t, kMaxPath>;

// Empty when the certificate names no user principal.
Status getCertificateUPN(ByteView certificate, PrincipalName& upn);

// The account's SID as text. Gives 0 or the Win32 error.
uint32_t getSidFromUPN(const PrincipalName& upn, PathString& sid);

// None unless "SingleLogonOIDs" is set; else three: the subject, the alternative name if there is one, and an empty
// one.
Status getCertificateExtForSingleLogon(ByteView certificate, Vector<SINGLE_LOGON_EXT>& entries);

// `name` must outlive the entry. CKR_HOST_MEMORY.
Status singleLogonExtEntryInit(SINGLE_LOGON_EXT& entry, const char* name, int32_t value, ByteView data);

}  // namespace vornik
