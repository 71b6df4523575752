// Keeps the card application selected, and notices when somebody else has reset the card or selected another.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

inline constexpr ByteArray<11> kAppletAid = {0xA0, 0x00, 0x00, 0x09, 0x3E, 0x80, 0x00, 0x00, 0x00, 0x06, 0x62};

inline constexpr uint8_t kInsCheckApplet = 0xA6;
// In place of 9000: the applet answers, but it has been reset or selected anew since the last check.
inline constexpr uint16_t kSwAppletChanged = 0xFFFF;

// Whether a step may select the applet anew, or reopen the channel, to get its way.
enum class Renew : bool { kNo, kYes };

// `status` is set on every way out: to the card's word, to kSwAppletChanged, or to 0 without an answer.
Status osr_checkAppletEx(TOKEN_CONTEXT& token, Renew renew, uint16_t& status);
inline Status osr_checkAppletRenew(TOKEN_CONTEXT& token, uint16_t& status) {
  return osr_checkAppletEx(token, Renew::kYes, status);
}

Status osr_selectApplet(TOKEN_CONTEXT& token, Renew renew);
// After a check that the applet has just answered with these words: takes them, and ends the selection as
// osr_selectApplet would, without asking the applet again.
Status osr_adoptAppletCheck(TOKEN_CONTEXT& token, uint32_t rndReset, uint32_t rndSelect);
// Does nothing when the applet is known to be selected, during a selection, and on a .NET card.
Status osr_ensureAppletSelected(TOKEN_CONTEXT& token, Renew renew);

// A plain SELECT by name, which ends the channel. Without a name it selects the card's default application.
Status osr_selectByName(TOKEN_CONTEXT& token, ByteView aid);
// The same for the applet. A card that no longer has it loses its cached values.
Status osr_reselectApplet(TOKEN_CONTEXT& token);

// Whether `status` is what a card says to our commands while another application is selected.
bool osr_isForeignAnswer(uint16_t status);

}  // namespace vornik
