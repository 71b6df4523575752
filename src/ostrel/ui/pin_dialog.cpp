#include "ostrel/ui/pin_dialog.h"

#include "ostrel/roles/retries.h"
#include "ostrel/roles/verify.h"
#include "ostrel/ui/dialog_ids.h"
#include "ostrel/ui/window.h"
#include "tool/base/module.h"
#include "tool/base/text.h"
#include "tool/base/thread_data.h"

namespace vornik {
namespace {

constexpr UINT_PTR kKeepAliveTimer = 171;
constexpr UINT kKeepAliveMs = 2500;

struct PinDialog {
  TOKEN_CONTEXT& token;
  ROLES role;
  Message prompt;
  WidePin typed;
};

// Windows takes the card away from a transaction that stays quiet for a few seconds.
void keepCardAlive(TOKEN_CONTEXT& token, ROLES role) { isLoggedInOnCard(token, role); }

void openDialog(HWND dialog, const PinDialog& state) {
  SetDlgItemTextW(dialog, IDC_PROMPT, WideMessage(state.prompt).c_str());
  SendDlgItemMessageW(dialog, IDC_PIN_FIELD, EM_LIMITTEXT, state.typed.size() - 1, 0);
  SetForegroundWindow(dialog);
  SetFocus(GetDlgItem(dialog, IDC_PIN_FIELD));
  keepCardAlive(state.token, ROLES_PIN_USER);
  SetTimer(dialog, kKeepAliveTimer, kKeepAliveMs, nullptr);
}

// The field frees its text without wiping it, but a text of the same length takes its place.
void overwriteField(HWND field) {
  std::array<wchar_t, kMaxTypedPin> blanks{};
  const auto length = static_cast<size_t>(GetWindowTextLengthW(field));
  std::ranges::fill(atMost(std::span<wchar_t>(blanks), std::min(length, blanks.size() - 1)), L' ');
  SetWindowTextW(field, blanks.data());
}

void closeDialog(HWND dialog, PinDialog& state, WORD button) {
  KillTimer(dialog, kKeepAliveTimer);
  if (button == IDOK) GetDlgItemTextW(dialog, IDC_PIN_FIELD, state.typed.data(), kMaxTypedPin);
  overwriteField(GetDlgItem(dialog, IDC_PIN_FIELD));
  EndDialog(dialog, button);
}

INT_PTR CALLBACK pinProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* const state = dialogState<PinDialog>(dialog, message, lParam);
  if (!state) return FALSE;
  if (message == WM_INITDIALOG) {
    openDialog(dialog, *state);
    return FALSE;  // the focus has been set
  }
  if (message == WM_TIMER && wParam == kKeepAliveTimer) {
    keepCardAlive(state->token, state->role);
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    closeDialog(dialog, *state, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

Status refuseLockedRole(TOKEN_CONTEXT& token, ROLES role, HWND owner) {
  int retries = 0;
  TRY(getTriesLeft(token, role, retries));
  if (retries != 0) return kOk;
  Message message;
  TRY(getLockedMessage(token, role, message));
  showPinError(owner, message);
  return kScardChvBlocked;
}

}  // namespace

Status osr_credUiPrompt(TOKEN_CONTEXT& token, ROLES role, TypedPin& pin) {
  const TraceScope trace(kUiModule);
  return trace.run([&] {
    HWND owner = promptOwner(token);
    TRY(refuseLockedRole(token, role, owner));

    PinDialog state{token, role};
    TRY(getMessage(token, role, state.prompt));
    const INT_PTR button = DialogBoxParamW(moduleInstance(), MAKEINTRESOURCEW(IDD_PIN), owner, pinProcedure,
                                           reinterpret_cast<LPARAM>(&state));
    if (button == IDCANCEL) return kScardCancelledByUser;
    if (button != IDOK) return lastWin32Failure();
    TRY(toTypedPin(state.typed, pin));
    trace.dec("*pinLen", pin.size());
    return kOk;
  });
}

Status toTypedPin(const WidePin& wide, TypedPin& pin) {
  const auto length = static_cast<size_t>(std::ranges::find(wide, L'\0') - wide.begin());
  TypedPin converted;
  const size_t size = convertText(TextConversion::kUtf16ToAnsi, converted.storage(),
                                  bytesOf<std::array<wchar_t, kMaxTypedPin>>(wide).first(length * sizeof(wchar_t)));
  if (size == 0 && length != 0) return CKR_PIN_LEN_RANGE;
  return pin.assign(converted.storage().first(size));
}

}  // namespace vornik
