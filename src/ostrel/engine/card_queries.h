// What an MD card is asked once about its chip, its interface and its PINs. The answers are cached.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// Fills `identify`. Unless it is cached, this leaves the applet and ends the channel.
Status osr_getKelvarIdentification(TOKEN_CONTEXT& token);
// Whether `identify` names the chip of the FIPS revision B card and of the token built on it.
bool osr_isRevisionBChip(const OSR_SHARED_STATE& osr);

// The chip's production data. kErrFailed for an answer of another size.
inline constexpr uint16_t kTagCplc = 0x9F7F;
using CplcData = ByteArray<42>;
Status osr_getCPLCData(TOKEN_CONTEXT& token, CplcData& cplc);

// Each takes the card's refusal for an answer, and fails only when the card could not be asked. The first also sets
// isCtlShown, unless a setting has chosen the interface.
Status osr_CheckCTL(TOKEN_CONTEXT& token, bool& isCtl);
Status osr_isGlobalPin(TOKEN_CONTEXT& token, bool& isGlobalPin);
// Sets isEepromMemTrusty.
Status osr_isEepromMemTrusty(TOKEN_CONTEXT& token);

// Not cached. kErrFailed for an answer of another size.
Status osr_getAvailableEepromMem(TOKEN_CONTEXT& token, uint32_t& bytes);

}  // namespace vornik
