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
// Whether the card is read over a contactless interface, which chooses the PINs' rules, the channel and what files
// others may see. Asked of the setting or the card the first time that an operation needs it after a binding, and
// never taken from the shared cache file. This may select a file of the card: ask before selecting one of your own.
Status osr_isContactless(TOKEN_CONTEXT& token, bool& isCtl);
// Whether the user's PIN is the card's global one, which decides how a command names it (osr_getRolePinRef). Asked of
// the card the first time that a command needs it after a binding, and never taken from the shared cache file.
Status osr_isGlobalPin(TOKEN_CONTEXT& token, bool& isGlobalPin);
// The same before a command names `role`'s PIN: nothing for another role, or on a .NET card.
Status osr_learnPinRef(TOKEN_CONTEXT& token, ROLES role);
// Sets isEepromMemTrusty.
Status osr_isEepromMemTrusty(TOKEN_CONTEXT& token);

// Not cached. kErrFailed for an answer of another size.
Status osr_getAvailableEepromMem(TOKEN_CONTEXT& token, uint32_t& bytes);

}  // namespace vornik
