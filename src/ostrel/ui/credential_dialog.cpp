// The half of pin_dialog.h that asks through the credential dialog of Windows.
#include <windows.h>

#include <objbase.h>
#include <wincred.h>

#include "ostrel/objects/features.h"
#include "ostrel/ui/pin_dialog.h"
#include "ostrel/ui/window.h"
#include "pkcs11/object/attribute.h"
#include "tool/base/text.h"
#include "tool/base/thread_data.h"

namespace vornik {
namespace {

constexpr DWORD kFirstPackedSize = 1024;

using UserName = std::array<wchar_t, CREDUI_MAX_USERNAME_LENGTH>;

// A name and a password, in the form and in the kind of memory in which the dialog takes and gives them.
struct PackedCredential {
  PackedCredential() = default;
  PackedCredential(const PackedCredential&) = delete;
  PackedCredential& operator=(const PackedCredential&) = delete;
  ~PackedCredential() {
    if (data) CoTaskMemFree(memSecureZero(data, size));
  }

  void* data = nullptr;
  DWORD size = 0;
};

Status labelAsUserName(TOKEN_CONTEXT& token, UserName& name) {
  ByteArray<kTokenLabelSize> room{};
  ATT_NODE label(CKA_LABEL, room);
  TRY(osr_getTokenLabel(token, label));
  convertText(TextConversion::kAnsiToUtf16, mutableBytesOf(name), asBytes(trimTrailingBlanks(asText(label.value()))));
  return kOk;
}

// After kErrBufferTooSmall, `size` is what Windows asks for.
Status packInto(UserName& name, DWORD& size, PackedCredential& packed) {
  PackedCredential attempt;
  attempt.data = CoTaskMemAlloc(size);
  if (!attempt.data) return kErrNoMemory;
  attempt.size = size;
  wchar_t noPassword[] = L"";
  if (!CredPackAuthenticationBufferW(0, name.data(), noPassword, static_cast<BYTE*>(attempt.data), &size)) {
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? kErrBufferTooSmall : kErrCredentialPacking;
  }
  packed.data = std::exchange(attempt.data, nullptr);
  packed.size = std::min(size, attempt.size);
  return kOk;
}

Status packUserName(UserName& name, PackedCredential& packed) {
  DWORD size = kFirstPackedSize;
  Status rv = packInto(name, size, packed);
  if (rv == kErrBufferTooSmall) rv = packInto(name, size, packed);
  return rv == kErrBufferTooSmall ? kErrCredentialPacking : rv;
}

Status runDialog(const Message& message, const PackedCredential& offered, PackedCredential& entered) {
  const WideMessage text(message);
  CREDUI_INFOW info{.cbSize = sizeof(info), .pszMessageText = text.c_str(), .pszCaptionText = L"Smart Card PIN:"};
  ULONG package = 0;
  return static_cast<Status>(CredUIPromptForWindowsCredentialsW(&info, 0, &package, offered.data, offered.size,
                                                                &entered.data, &entered.size, nullptr,
                                                                CREDUIWIN_GENERIC | CREDUIWIN_IN_CRED_ONLY));
}

Status unpackPin(const PackedCredential& entered, TypedPin& pin) {
  UserName name{};
  WidePin password;
  DWORD nameCount = name.size();
  DWORD passwordCount = password.size();
  if (!CredUnPackAuthenticationBufferW(0, entered.data, entered.size, name.data(), &nameCount, nullptr, nullptr,
                                       password.data(), &passwordCount)) {
    return lastWin32Failure();
  }
  return toTypedPin(password, pin);
}

}  // namespace

Status osr_credUiPromptNew(TOKEN_CONTEXT& token, ROLES role, TypedPin& pin) {
  return TraceScope(kUiModule).run([&] {
    UserName name{};
    TRY(labelAsUserName(token, name));
    Message message;
    TRY(getMessage(token, role, message));

    PackedCredential offered;
    TRY(packUserName(name, offered));
    PackedCredential entered;
    TRY(runDialog(message, offered, entered));
    return unpackPin(entered, pin);
  });
}

}  // namespace vornik
