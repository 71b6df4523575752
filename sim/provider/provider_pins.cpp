/*
 * Proves and changes PINs and the administrator's key. A PIN goes to the library as given, while
 * the administrator proves the key by encrypting a fresh challenge from the card. Every method
 * that answers a challenge holds a transaction from the request to the answer, so that no other
 * program's commands come between them. Changes and unblocks all end in one private method.
 */
#include "sim/common/cipher.h"
#include "sim/provider/caller_heap.h"
#include "sim/provider/provider.h"

namespace sim {

Bytes responseTo(ByteView challenge, ByteView adminKey) { return encryptEcb(Cipher::kTripleDes, adminKey, challenge); }

Result<DWORD> Provider::login(Input pin, PIN_ID role, DWORD flags) {
  // Stays in place if the library does not write a count, so callers can tell that from 0 tries
  // left.
  DWORD tries = kTriesNotReported;
  const ResultCode status =
      call(&CARD_DATA::pfnCardAuthenticateEx, role, flags, pin.data(), pin.size(), nullptr, nullptr, &tries);
  return {status, tries};
}

Result<DWORD> Provider::loginAdmin(ByteView adminKey) {
  const Transaction transaction(*this);
  const Result<Bytes> asked = challenge();
  // No answer was sent, so there is no count to report.
  if (!asked.ok()) return {asked.status, kTriesNotReported};
  return login(responseTo(asked.value, adminKey), ROLE_ADMIN);
}

Result<DWORD> Provider::changePin(Input oldPin, Input newPin, PIN_ID role) {
  // The same role twice: the holder proves the old PIN and sets the new one.
  return changeAuthenticator(PIN_CHANGE_FLAG_CHANGEPIN, role, std::move(oldPin), role, std::move(newPin));
}

Result<DWORD> Provider::changeAdminKey(ByteView oldKey, Input newKey) {
  const Transaction transaction(*this);
  const Result<Bytes> asked = challenge();
  if (!asked.ok()) return {asked.status, kTriesNotReported};
  // The old key is proved by the response, whereas the new key is passed as it is.
  return changePin(responseTo(asked.value, oldKey), std::move(newKey), ROLE_ADMIN);
}

Result<DWORD> Provider::unblockAsAdmin(ByteView adminKey, Input newPin, PIN_ID role) {
  const Transaction transaction(*this);
  const Result<Bytes> asked = challenge();
  if (!asked.ok()) return {asked.status, kTriesNotReported};
  // Here the proving role and the target differ: the administrator answers, and `role` gets the
  // new PIN.
  return changeAuthenticator(PIN_CHANGE_FLAG_UNBLOCK, ROLE_ADMIN, responseTo(asked.value, adminKey), role,
                             std::move(newPin));
}

Result<DWORD> Provider::unblockWithPuk(PIN_ID pukRole, Input puk, Input newPin, PIN_ID role) {
  return changeAuthenticator(PIN_CHANGE_FLAG_UNBLOCK, pukRole, std::move(puk), role, std::move(newPin));
}

// The entry takes a set of roles, one bit each, so ROLE_USER (1) becomes 0x2.
ResultCode Provider::logout(PIN_ID role) { return call(&CARD_DATA::pfnCardDeauthenticateEx, CREATE_PIN_SET(role), 0); }

Result<Bytes> Provider::challenge() {
  BYTE* block = nullptr;
  DWORD size = 0;
  const ResultCode status = call(&CARD_DATA::pfnCardGetChallengeEx, ROLE_ADMIN, &block, &size, 0);
  return {status, status.ok() ? caller_heap::take(block, size) : Bytes()};
}

Result<Bytes> Provider::makeSessionPin(Input pin, PIN_ID role) {
  BYTE* block = nullptr;
  DWORD size = 0;
  // The flag asks for a session PIN in the block. The null at the end means that no count of tries
  // is requested.
  const ResultCode status = call(&CARD_DATA::pfnCardAuthenticateEx, role, CARD_AUTHENTICATE_GENERATE_SESSION_PIN,
                                 pin.data(), pin.size(), &block, &size, nullptr);
  return {status, status.ok() ? caller_heap::take(block, size) : Bytes()};
}

Result<DWORD> Provider::changeAuthenticator(DWORD flags, PIN_ID by, Input proof, PIN_ID target, Input value) {
  DWORD tries = kTriesNotReported;
  // `by` and `proof` say who allows the change; `target` and `value` say what changes.
  const ResultCode status = call(&CARD_DATA::pfnCardChangeAuthenticatorEx, flags, by, proof.data(), proof.size(),
                                 target, value.data(), value.size(), kKeepRetryCount, &tries);
  return {status, tries};
}

}  // namespace sim
