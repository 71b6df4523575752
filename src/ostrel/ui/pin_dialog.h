// The two dialogs into which a PIN is typed. Each keeps what it learns in its caller's frame, so that prompts for
// several readers may be open at once.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

// In the ANSI code page.
inline constexpr size_t kMaxTypedPin = 256;
using TypedPin = SecretBytes<kMaxTypedPin>;

// Our own dialog. kScardCancelledByUser; kScardChvBlocked, after a message box, for a role without a try left.
Status osr_credUiPrompt(TOKEN_CONTEXT& token, ROLES role, TypedPin& pin);

// The credential dialog of Windows, whose error (ERROR_CANCELLED, for one) is the result as it is.
Status osr_credUiPromptNew(TOKEN_CONTEXT& token, ROLES role, TypedPin& pin);

// A PIN as a dialog gives it, terminated.
using WidePin = Wiped<std::array<wchar_t, kMaxTypedPin>>;
// CKR_PIN_LEN_RANGE when it does not fit.
Status toTypedPin(const WidePin& wide, TypedPin& pin);

}  // namespace vornik
