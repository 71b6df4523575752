/*
 * Reads and writes the demand that a PIN be changed. On a plus card it is a policy flag in the
 * user's PIN data, so the role passed in makes no difference there; on other cards it is read as
 * the absence of the initialised mark. osr_setChangePin first makes sure of a login and then picks
 * the writer for the kind of card.
 */
#include "ostrel/roles/must_change.h"

#include "ostrel/net/net_card.h"
#include "ostrel/roles/links.h"
#include "ostrel/roles/login.h"
#include "ostrel/roles/login_handlers.h"
#include "ostrel/roles/pin_info.h"
#include "ostrel/roles/pin_info_data.h"
#include "ostrel/roles/role_trace.h"

namespace vornik {
namespace {

Status osrmd_getMustChangePinRole(TOKEN_CONTEXT& token, bool& mustChangePin) {
  PIN_INFO_DATA data;
  TRY(osr_getPinInfoData(token, ROLES_PIN_USER, false, data));  // it decides whether the PIN must be changed
  // A card that does not report the policy field yields false, not an error.
  mustChangePin = data.has(kPinFieldPolicy) && data.block.isMustChange();
  return kOk;
}

Status osrmd_setChangePin(TOKEN_CONTEXT& token, ROLES role, bool value) {
  PIN_LINK_REC link;
  TRY(osr_pinLinkGetRoleLink(token, role, link));
  if (!link.exists()) return osrmd_setMustChangePinRole(token, role, value);
  // Both ends of a link get the same value. The target is written only once the source has
  // succeeded.
  TRY(osrmd_setMustChangePinRole(token, link.sourceRole, value));
  return osrmd_setMustChangePinRole(token, link.targetRole, value);
}

}  // namespace

Status osr_getMustChangePinRole(TOKEN_CONTEXT& token, ROLES role, bool& mustChangePin) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role);
  return trace.run([&] {
    if (token.osr.isPlusCard) {
      TRY(osrmd_getMustChangePinRole(token, mustChangePin));
    } else {
      bool initialized = false;
      TRY(osr_isPinInitialized(token, role, initialized));
      mustChangePin = !initialized;
    }
    trace.flag("*mustChangePin", mustChangePin);
    return kOk;
  });
}

Status osrmd_setMustChangePinRole(TOKEN_CONTEXT& token, ROLES role, bool value) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role).flag("value", value);
  return trace.run([&] {
    // The value is inverted on the way: a demand of true is stored as initialised = false.
    if (!token.osr.isPlusCard) return osr_setPinInitializedFlag(token, role, !value);
    TRY(osr_ensureSoLogin(token));
    // The whole block goes back to the card, so it must not come from a file that anybody can write.
    forgetPinInfoData(token, ROLES_PIN_USER);
    PIN_INFO_DATA data;
    TRY(osr_getPinInfoData(token, ROLES_PIN_USER, false, data));
    // A missing policy field counts as success, so kOk alone does not tell a caller that the
    // demand was stored.
    if (!data.has(kPinFieldPolicy)) {
      trace.message("Option not supported");
      return kOk;
    }
    // The read may have reported more fields than this one. Marking the policy alone as present
    // limits the write to it, while the rest of the policy goes back as it was read.
    data.fieldsPresent = kPinFieldPolicy;
    data.block.setMustChange(value);
    return osr_setPinInfoData(token, ROLES_PIN_USER, data);
  });
}

Status osr_setChangePin(TOKEN_CONTEXT& token, ROLES role, bool value) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role).flag("value", value);
  return trace.run([&] {
    // The administrator comes first, and the user is tried only when the administrator is not
    // logged in. Any other failure is returned at once, without a second attempt.
    const Status rv = osr_ensureLoginRole(token, ROLES_PIN_ADMIN, Ensure::kVerify);
    TRY(rv == CKR_USER_NOT_LOGGED_IN ? osr_ensureLoginRole(token, ROLES_PIN_USER, Ensure::kVerify) : rv);
    if (!token.osr.isNet) return osrmd_setChangePin(token, role, value);
    // The property takes one byte, 1 or 0. A Net card without service 7 gets kOk with nothing
    // written.
    return isNetService7(token) ? osrnet_setCardProperty(token, kNetPropMustChangePin, role, ByteArray<1>{value}) : kOk;
  });
}

}  // namespace vornik
