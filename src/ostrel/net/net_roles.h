// The calls to a .NET card's service that concern roles and their PINs.
#pragma once

#include "pkcs11/token/token.h"

namespace vornik {

struct PIN_POLICY;

// A failure leaves -1.
Status osrnet_getTriesCount(TOKEN_CONTEXT& token, ROLES role, int& tries);
Status osrnet_getMaxTriesCount(TOKEN_CONTEXT& token, ROLES role, int& tries);
// Before anything that may change that limit.
void osrnet_forgetMaxTries(TOKEN_CONTEXT& token, ROLES role);
// The tries left, or with `max` the limit. The administrator's limit is fixed.
Status osrnet_formatGetRolePINRetries(TOKEN_CONTEXT& token, ROLES role, bool max, int& retries);
// The same for the user, or with `admin` for the role that unblocks the user.
Status osrnet_formatGetPINRetries(TOKEN_CONTEXT& token, bool admin, bool max, int& retries);

enum class NetAuthMode : uint8_t {
  kPlain = 0,              // a PIN, or the administrator's response
  kSessionChallenge = 1,   // asks for the challenge of a session PIN
  kSessionPin = 2,         // logs in with one
  kSessionPinFailure = 3,  // the challenge did not fit the PIN
};

// `data` without a pointer travels as a missing array. CKR_BUFFER_TOO_SMALL, with the `length` needed.
Status osrnet_authenticateEx(TOKEN_CONTEXT& token, NetAuthMode mode, ROLES role, ByteView data, MutableBytes out,
                             size_t& length);
// For a caller that wants no answer.
Status osrnet_authenticateEx(TOKEN_CONTEXT& token, NetAuthMode mode, ROLES role, ByteView data);
// kErrInvalidData for a challenge of another size.
Status osrnet_getChallengeEx(TOKEN_CONTEXT& token, ByteArray<kChallengeSize>& challenge);
Status olsnet_isAuthenticated(TOKEN_CONTEXT& token, ROLES role, bool& authenticated);

Status osrnet_roleLogout(TOKEN_CONTEXT& token, ROLES role);
Status osrnet_deauthenticateEx(TOKEN_CONTEXT& token, RoleSet roles);

// The two methods number their modes differently.
enum class NetAuthenticatorMode : uint8_t { kUnblock = 1, kChange = 2 };
enum class NetReferenceMode : uint8_t { kChange = 0, kUnblock = 1 };

// Whatever the card refuses is CKR_PIN_INCORRECT.
Status osrnet_changeAuthenticatorEx(TOKEN_CONTEXT& token, NetAuthenticatorMode mode, ROLES role, ByteView oldValue,
                                    ROLES targetRole, ByteView newValue, int maxTries);
Status osrnet_changeReferenceData(TOKEN_CONTEXT& token, NetReferenceMode mode, ROLES role, ByteView oldValue,
                                  ByteView newValue, int maxTries);

// A card without a policy has the default one, and its PINs count as initialised.
Status osrnet_getPinPolicy(TOKEN_CONTEXT& token, ROLES role, PIN_POLICY& policy);
Status osrnet_setPinPolicy(TOKEN_CONTEXT& token, ROLES role, const PIN_POLICY& policy);
Status osrnet_isPinInitialized(TOKEN_CONTEXT& token, ROLES role, bool& initialized);

}  // namespace vornik
