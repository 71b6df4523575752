// The card operations that change and unblock PINs and the administrator key.
#pragma once

#include <vornik/cardmod.h>

namespace vornik {

DWORD WINAPI CardUnblockPin(PCARD_DATA card, LPWSTR pwszUserId, PBYTE pbAuthenticationData, DWORD cbAuthenticationData,
                            PBYTE pbNewPinData, DWORD cbNewPinData, DWORD cRetryCount, DWORD dwFlags);

DWORD WINAPI CardChangeAuthenticator(PCARD_DATA card, LPWSTR pwszUserId, PBYTE pbCurrentAuthenticator,
                                     DWORD cbCurrentAuthenticator, PBYTE pbNewAuthenticator, DWORD cbNewAuthenticator,
                                     DWORD cRetryCount, DWORD dwFlags, PDWORD pcAttemptsRemaining);

DWORD WINAPI CardChangeAuthenticatorEx(PCARD_DATA card, DWORD dwFlags, PIN_ID dwAuthenticatingPinId,
                                       PBYTE pbAuthenticatingPinData, DWORD cbAuthenticatingPinData,
                                       PIN_ID dwTargetPinId, PBYTE pbTargetData, DWORD cbTargetData, DWORD cRetryCount,
                                       PDWORD pcAttemptsRemaining);

}  // namespace vornik
