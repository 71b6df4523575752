// The card operations that sign and decrypt. RSA blocks travel least significant byte first.
#pragma once

#include <vornik/cardmod.h>

namespace vornik {

DWORD WINAPI CardSignData(PCARD_DATA card, PCARD_SIGNING_INFO pInfo);
// In place. A failure leaves the cryptogram as it was.
DWORD WINAPI CardRSADecrypt(PCARD_DATA card, PCARD_RSA_DECRYPT_INFO pInfo);

}  // namespace vornik
