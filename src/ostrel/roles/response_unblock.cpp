#include "ostrel/roles/response_unblock.h"

#include "ostrel/reader/pin_pad.h"
#include "ostrel/roles/auth_method.h"
#include "ostrel/roles/link_update.h"
#include "ostrel/roles/login.h"
#include "ostrel/roles/logout.h"
#include "ostrel/roles/must_change.h"
#include "ostrel/roles/pin_cache.h"
#include "ostrel/roles/pin_commands.h"
#include "ostrel/roles/pin_info.h"
#include "ostrel/roles/pin_policy.h"
#include "ostrel/roles/reference_data.h"
#include "ostrel/roles/retries.h"
#include "ostrel/roles/role_trace.h"
#include "ostrel/ui/prompt.h"
#include "property/credentials.h"
#include "property/property.h"

namespace vornik {
namespace {

constexpr size_t kMinPukSize = 4;

struct Unblock {
  ROLES roleByAdmin;
  ROLES roleByPUK;
  ByteView response;
  const NewPin& newPin;

  bool onPinPad = false;
  ROLES pukRole = ROLES_NONE;
  SecretBytes<kPinBlockSize> puk = {};
  PIN_LINK_REC userLink = {};
};

// The mask is the card's challenge followed by the response.
Status unmaskPuk(const TOKEN_CONTEXT& token, ByteView masked, Unblock& unblock) {
  if (masked.size() < kMinPukSize || masked.size() > kPinBlockSize) return CKR_ARGUMENTS_BAD;
  const MutableBytes puk = unblock.puk.storage();
  ByteWriter(puk).bytes(token.osr.unlockChallenge).bytes(unblock.response);
  xorBytes(puk, masked);
  return unblock.puk.resize(masked.size());
}

Status preparePuk(TOKEN_CONTEXT& token, ByteView masked, Unblock& unblock) {
  if (unblock.onPinPad) return refuse(CKR_USER_TYPE_INVALID, "Unlock with PUK not supported by PINpad reader");
  TRY(osr_getPinUnblockRole(token, unblock.roleByPUK, unblock.pukRole));
  return unblock.pukRole != ROLES_NONE ? unmaskPuk(token, masked, unblock) : CKR_ARGUMENTS_BAD;
}

Status prepareLinks(TOKEN_CONTEXT& token, Unblock& unblock) {
  PIN_LINK_REC& link = unblock.userLink;
  TRY(getIntendedLink(token, unblock.roleByAdmin, link));
  if (!link.exists() && unblock.roleByPUK != ROLES_NONE) TRY(getIntendedLink(token, unblock.roleByPUK, link));
  if (!link.exists()) return kOk;
  if (unblock.onPinPad) return refuse(CKR_FUNCTION_FAILED, "Unlock in Link mode not supported with PINpad");

  PIN_LINK_REC adminLink;
  TRY(osr_pinLinkGetRoleLink(token, ROLES_PIN_ADMIN, adminLink));
  if (adminLink.sourceRole != ROLES_PIN_ADMIN || adminLink.targetRole != unblock.pukRole ||
      !link.joins(unblock.roleByAdmin) || !link.joins(unblock.roleByPUK)) {
    return refuse(CKR_ARGUMENTS_BAD, "Inconsistent ROLES settings");
  }
  if (!adminLink.hasDefaultValues()) return kOk;
  Buffer defaultPuk;
  TRY(readCredential(kCredentialDefaultPuk, kAnyCredentialSize, defaultPuk));
  return unblock.puk.assign(defaultPuk) == kOk ? kOk : rejectCredential(kCredentialDefaultPuk);
}

// Everything that can be refused without spending the response.
Status prepare(TOKEN_CONTEXT& token, ByteView maskedPuk, Unblock& unblock) {
  if (maskedPuk.empty() != (unblock.roleByPUK == ROLES_NONE)) return CKR_ARGUMENTS_BAD;
  AuthType authType = kAuthRegular;
  TRY(osr_howToChangePin(token, unblock.roleByAdmin, true, kNoPinAtHand, unblock.newPin.pin.size(), authType));
  unblock.onPinPad = authType == kAuthPinPad;

  ROLES unblockRole = ROLES_NONE;
  TRY(osr_getPinUnblockRole(token, unblock.roleByAdmin, unblockRole));
  if (unblockRole != ROLES_PIN_ADMIN) return CKR_ARGUMENTS_BAD;
  TRY(checkNewPin(token, unblock.roleByAdmin, unblock.newPin.pin));
  if (!maskedPuk.empty()) TRY(preparePuk(token, maskedPuk, unblock));
  return prepareLinks(token, unblock);
}

// Both are tried, so that their counters stay in step.
Status loginUnblockers(TOKEN_CONTEXT& token, const Unblock& unblock) {
  const Status rv = osr_VerifyResponseGetRetry(token, unblock.response);
  if (rv == kOk) loginFlag(token, ROLES_PIN_ADMIN) = true;
  if (unblock.pukRole == ROLES_NONE) return rv;
  return firstFailure(rv, osr_authenticateRole(token, unblock.pukRole, unblock.puk));
}

Status unblockByAdmin(TOKEN_CONTEXT& token, const Unblock& unblock) {
  const ROLES role = unblock.roleByAdmin;
  if (!unblock.onPinPad || !unblock.newPin.pin.empty()) {
    const PinChange values{token.osr.isNet ? unblock.response : ByteView(), unblock.newPin.pin};
    return osr_changeReferenceData(token, PinOperation::kUnblockByAdmin, role, values, unblock.newPin.retryCounter);
  }
  dropCachedRolePin(token, role);
  TRY(vkPropGetIntValue(kPropSilent) != 0 ? osr_ppadModify(token, role, PinPadChange::kUnblockByAdmin)
                                          : osr_promptChangePin(token, role));
  return osr_setPinInitializedFlag(token, role, true);
}

Status setPins(TOKEN_CONTEXT& token, const Unblock& unblock) {
  const NewPin& newPin = unblock.newPin;
  if (!token.osr.isNet) TRY(loginUnblockers(token, unblock));
  TRY(unblockByAdmin(token, unblock));
  if (unblock.roleByPUK != ROLES_NONE) {
    TRY(osr_changeReferenceData(token, PinOperation::kUnblockByPuk, unblock.roleByPUK, {unblock.puk, newPin.pin},
                                newPin.retryCounter));
  }
  if (const PIN_LINK_REC& link = unblock.userLink; link.isBroken()) {
    TRY(osr_pinLinkRoles(token, {link.sourceRole, link.targetRole}));
  }

  if (!newPin.toBeChange || token.osr.isNet) return kOk;
  TRY(osrmd_setMustChangePinRole(token, unblock.roleByAdmin, true));
  return unblock.roleByPUK != ROLES_NONE ? osrmd_setMustChangePinRole(token, unblock.roleByPUK, true) : kOk;
}

}  // namespace

Status osr_unlockRolesComlplete(TOKEN_CONTEXT& token, ROLES roleByAdmin, ROLES roleByPUK, ByteView response,
                                const NewPin& newPin) {
  const TraceScope trace(kRolesModule);
  trace.hex("roleByAdmin", roleByAdmin).hex("roleByPUK", roleByPUK);
  return trace.run([&] {
    if (response.size() < kChallengeSize) return CKR_ARGUMENTS_BAD;
    Unblock unblock{roleByAdmin, roleByPUK, response.first(kChallengeSize), newPin};
    TRY(prepare(token, response.subspan(kChallengeSize), unblock));

    const Status rv = setPins(token, unblock);
    forgetRetries(token, roleByAdmin);
    return firstFailure(rv, osr_unauthenticateRole(token, ROLES_PIN_ADMIN | unblock.pukRole));
  });
}

}  // namespace vornik
