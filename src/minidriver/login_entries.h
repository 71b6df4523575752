// The card operations that log roles in and out.
#pragma once

#include <vornik/cardmod.h>

namespace vornik {

DWORD WINAPI CardAuthenticatePin(PCARD_DATA card, LPWSTR pwszUserId, PBYTE pbPin, DWORD cbPin,
                                 PDWORD pcAttemptsRemaining);
DWORD WINAPI CardAuthenticateEx(PCARD_DATA card, PIN_ID pinId, DWORD dwFlags, PBYTE pbPinData, DWORD cbPinData,
                                PBYTE* ppbSessionPin, PDWORD pcbSessionPin, PDWORD pcAttemptsRemaining);

// The response must be the token's very next operation.
DWORD WINAPI CardGetChallenge(PCARD_DATA card, PBYTE* ppbChallengeData, PDWORD pcbChallengeData);
DWORD WINAPI CardGetChallengeEx(PCARD_DATA card, PIN_ID pinId, PBYTE* ppbChallengeData, PDWORD pcbChallengeData,
                                DWORD dwFlags);
DWORD WINAPI CardAuthenticateChallenge(PCARD_DATA card, PBYTE pbResponseData, DWORD cbResponseData,
                                       PDWORD pcAttemptsRemaining);

// A failure tells Windows to reset the card.
DWORD WINAPI CardDeauthenticate(PCARD_DATA card, LPWSTR pwszUserId, DWORD dwFlags);
DWORD WINAPI CardDeauthenticateEx(PCARD_DATA card, PIN_SET PinSet, DWORD dwFlags);

}  // namespace vornik
