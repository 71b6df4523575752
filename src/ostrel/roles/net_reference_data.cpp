/*
 * Changes and unblocks PINs, and replaces the administrator key, on a Net card. The
 * administrator's proof is a challenge response, either passed in ready-made or computed here from
 * the key. A user's change asks for a session PIN first and sends it in place of the old PIN, with
 * the new one enciphered; where none is to be had, both values are sent as they were given.
 */
#include "ostrel/roles/net_reference_data.h"

#include "crypto/cipher.h"
#include "ostrel/channel/send.h"
#include "ostrel/net/invoke.h"
#include "ostrel/net/net_roles.h"
#include "ostrel/roles/pin_cache.h"
#include "ostrel/roles/pin_info.h"
#include "ostrel/roles/retries.h"
#include "ostrel/roles/role_trace.h"
#include "ostrel/roles/session_pin.h"
#include "ostrel/roles/verify.h"

namespace vornik {
namespace {

using Response = SecretArray<kChallengeSize>;

Status responseFrom(TOKEN_CONTEXT& token, ByteView keyOrResponse, Response& response) {
  // Length alone tells the two apart: kAdminKeySize bytes are a key that answers the card's
  // challenge, and kChallengeSize bytes are a finished response. Any other length is
  // CKR_PIN_INCORRECT.
  if (keyOrResponse.size() == kAdminKeySize) return answerCardChallenge(token, keyOrResponse, response);
  return keyOrResponse.size() == response.size() ? copyBytes(keyOrResponse, response) : CKR_PIN_INCORRECT;
}

Status encipherNewPin(const PinChange& values, Buffer& enciphered) {
  // Padding is always added, 1 to 8 bytes that each hold their own count, so the end of the PIN
  // can be found again. A PIN of 6 bytes gets two bytes of 0x02, and one of 8 gets eight of 0x08.
  const size_t padding = kDesBlockSize - values.newPin.size() % kDesBlockSize;
  TRY(enciphered.build(
      [&](ByteWriter& out) { out.bytes(values.newPin).fill(static_cast<uint8_t>(padding), padding); }));
  SecretArray<kAdminKeySize> key;
  TRY(deriveNetPinKey(values.oldPin, key));
  // The buffer is enciphered in place, which needs the whole number of blocks that the padding
  // provides.
  return cryptoEcb(cryptoAlg3Des, CipherDirection::kEncrypt, key, enciphered, enciphered);
}

// The role is passed twice because it both proves itself and receives the new value. Unblocking
// names the administrator's side first and the blocked role second.
Status changeOwnValue(TOKEN_CONTEXT& token, ROLES role, ByteView oldValue, ByteView newValue, int maxRetries) {
  return explainRefusal(
      token, role,
      osrnet_changeAuthenticatorEx(token, NetAuthenticatorMode::kChange, role, oldValue, role, newValue, maxRetries));
}

}  // namespace

Status osrnet_changeReferenceData_changePin_admin(TOKEN_CONTEXT& token, const PinChange& keys, int maxRetries) {
  return TraceScope(kRolesModule).run([&] {
    Response response;
    TRY(responseFrom(token, keys.oldPin, response));
    return explainRefusal(token, ROLES_PIN_ADMIN,
                          osrnet_changeReferenceData(token, NetReferenceMode::kChange, ROLES_PIN_ADMIN, response,
                                                     keys.newPin, maxRetries));
  });
}

Status osrnet_changeReferenceData_unblock_user_by_admin(TOKEN_CONTEXT& token, ROLES role, const PinChange& values,
                                                        int maxRetries) {
  return TraceScope(kRolesModule).run([&] {
    ROLES admin = ROLES_NONE;
    TRY(osr_getPinUnblockRole(token, role, admin));
    if (admin == ROLES_NONE) return CKR_USER_NOT_LOGGED_IN;
    Buffer key;
    // Unless a finished response was passed in, the cached value of the unblocking role is looked
    // up and preferred. When that gives nothing, the value from the caller is used.
    if (values.oldPin.size() != kChallengeSize) TRY(copyCachedRolePin(token, admin, key));
    Response response;
    TRY(responseFrom(token, key.empty() ? values.oldPin : key.view(), response));

    // A service that lacks the first method has the second. One that has refused the response has spent its challenge
    // on it, and the same response again would only cost another try.
    Status rv = osrnet_changeAuthenticatorEx(token, NetAuthenticatorMode::kUnblock, admin, response, role,
                                             values.newPin, maxRetries);
    if (osrnet_methodMissing(token, rv)) {
      rv = osrnet_changeReferenceData(token, NetReferenceMode::kUnblock, role, response, values.newPin, maxRetries);
    }
    // The refusal is explained for the unblocking role, since it was that role's response, not the
    // blocked PIN, that the card judged.
    return explainRefusal(token, admin, rv);
  });
}

Status osrnet_changeReferenceData_changePin_user(TOKEN_CONTEXT& token, ROLES role, const PinChange& values,
                                                 int maxRetries) {
  return TraceScope(kRolesModule).run([&] {
    SessionPin sessionPin;
    const Status rv = osrnet_generateSessionPinEx(token, role, values.oldPin, sessionPin);
    if (rv == kErrWrongPin) return explainRefusal(token, role, rv);  // it has cost its try
    // A locked PIN, a bad argument, a lost card or a lack of memory ends the change here. Any
    // other failure is taken to mean that no session PIN is to be had, and the old value is sent
    // directly.
    if (rv == CKR_PIN_LOCKED || rv == CKR_ARGUMENTS_BAD || isCardLost(rv) || isOutOfMemory(rv)) return rv;
    if (rv != kOk) return changeOwnValue(token, role, values.oldPin, values.newPin, maxRetries);

    Buffer enciphered;
    // The old PIN still supplies the key for the new one, even though the session PIN replaces it
    // as the proof in the next call.
    TRY(encipherNewPin(values, enciphered));
    return changeOwnValue(token, role, sessionPin, enciphered, maxRetries);
  });
}

}  // namespace vornik
