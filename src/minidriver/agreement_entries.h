// The card operations of ECDH. The card computes the shared secret; the token keeps it, and keys are derived from it on
// the host.
#pragma once

#include <vornik/cardmod.h>

namespace vornik {

DWORD WINAPI CardConstructDHAgreement(PCARD_DATA card, PCARD_DH_AGREEMENT_INFO pAgreementInfo);
DWORD WINAPI CardDeriveKey(PCARD_DATA card, PCARD_DERIVE_KEY pAgreementInfo);
DWORD WINAPI CardDestroyDHAgreement(PCARD_DATA card, BYTE bSecretAgreementIndex, DWORD dwFlags);

}  // namespace vornik
