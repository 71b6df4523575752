// Every process of the tests is fully elevated, unless its module is given this in place of GetTokenInformation.
#pragma once

#include "tests/support/import_replacement.h"
#include "tests/support/service_redirect.h"

namespace support {

inline BOOL WINAPI ordinaryUsersToken(HANDLE token, TOKEN_INFORMATION_CLASS kind, void* out, DWORD size,
                                      DWORD* length) {
  const BOOL result = tokenInformation(token, kind, out, size, length);
  if (result && kind == TokenElevationType) *static_cast<TOKEN_ELEVATION_TYPE*>(out) = TokenElevationTypeLimited;
  return result;
}

}  // namespace support
