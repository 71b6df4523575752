// How a role logs in or changes its PIN, given its PIN type, the reader and the card.
#pragma once

#include <optional>

#include "ostrel/roles/role_ids.h"

namespace vornik {

using AuthType = uint8_t;
inline constexpr AuthType kAuthRegular = 0x01;  // the host sends the PIN
inline constexpr AuthType kAuthPinPad = 0x02;
inline constexpr AuthType kAuthOtherDevice = 0x04;
inline constexpr AuthType kAuthNoPin = 0x08;
inline constexpr AuthType kAuthSessionPin = 0x10;  // with one of the first two: the value is a session PIN

constexpr bool isExternalAuth(AuthType type) { return (type & (kAuthPinPad | kAuthOtherDevice)) != 0; }

// The length of the PIN that the caller holds; none for a caller that only asks how it would be entered.
using PinLength = std::optional<size_t>;
inline constexpr PinLength kNoPinAtHand;

// CKR_DEVICE_ERROR when the role cannot log in on this reader, CKR_ARGUMENTS_BAD when it cannot with such a PIN.
Status osr_howToAuthenticate(TOKEN_CONTEXT& token, ROLES role, PinLength pinLength, AuthType& authType);
// `unlock` asks about an unblock. CKR_ARGUMENTS_BAD when the change cannot be made.
Status osr_howToChangePin(TOKEN_CONTEXT& token, ROLES role, bool unlock, PinLength oldLength, PinLength newLength,
                          AuthType& authType);

// Whether the PIN is entered outside the host, for a login or for a change; `required` when it cannot be typed instead.
Status osr_isRoleUsingProtectedAuthenticationPath(TOKEN_CONTEXT& token, ROLES role, bool changePin, bool& externalAuth,
                                                  bool* required = nullptr);

}  // namespace vornik
