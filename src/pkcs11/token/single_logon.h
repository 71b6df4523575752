// With "SingleLogon" on, a PIN that was entered once is kept by the client service, for other processes to log in with.
// CKR_FUNCTION_FAILED says that there is none to give or keep: switched off, an elevated caller, or timed out.
#pragma once

#include <span>

#include "tool/base/buffer.h"
#include "tool/base/unique_handle.h"
#include "tool/host/client_service.h"

namespace vornik {

struct PkcsToken;

using SingleLogonPin = SecretBytes<kMaxServicePin>;

// A part of the certificate that identifies the PIN's owner. One without a name or data is not sent.
struct SINGLE_LOGON_EXT {
  const char* name = nullptr;  // an OID
  int32_t value = 0;
  Buffer data;
};

bool isSingleLogonOn();

// With no buffer (`{}`) it only tells whether there is a PIN. An empty one has been withdrawn, and is not to be tried.
// CKR_BUFFER_TOO_SMALL, kErrNoService.
Status vkSingleLogonGetPin(const char* reader, MutableBytes pin, size_t& length);
// `owner` is a SID or a principal name. Without one, the PIN is the caller's.
Status vkSingleLogonSetPin(const char* reader, ByteView pin, const char* owner = nullptr,
                           std::span<const SINGLE_LOGON_EXT> entries = {});
// Asks the service whatever the setting.
Status vkSingleLogonClearPin(const char* reader);

// The same for the reader that a token is in.
Status tokenSingleLogonGetPin(const PkcsToken& token, SingleLogonPin& pin);
Status tokenSingleLogonSetPin(const PkcsToken& token, ByteView pin, const char* owner = nullptr,
                              std::span<const SINGLE_LOGON_EXT> entries = {});
Status tokenSingleLogonClearPin(const PkcsToken& token);

// The access token of the calling thread, else that of the process.
Status getSecurityToken(KernelHandle& token);
// Whether that token is a fully elevated one.
bool isElevatedToken();

}  // namespace vornik
