/*
 * Gathers what speaks against a role's PIN into one set of flags. The rules broken by the given
 * PIN come from the policy check, while the pending change and the age concern the PIN now on the
 * card.
 */
#include "ostrel/roles/pin_evaluation.h"

#include "ostrel/roles/must_change.h"
#include "ostrel/roles/pin_check.h"
#include "ostrel/roles/pin_policy.h"
#include "ostrel/roles/pin_validity.h"
#include "ostrel/roles/role_trace.h"
#include "pkcs11/object/token_features.h"

namespace vornik {
namespace {

// An object whose user type matches no role is treated as the user's.
ROLES roleOfPolicy(PKCS_OBJECT* object) {
  uint32_t userType = CKU_USER;
  if (object) ignoreStatus(obReadULong(*object, VKCKA_PIN_ROLE_ID, userType));
  const ROLES role = osr_roleFromUserType(userType);
  return role != ROLES_NONE ? role : ROLES_PIN_USER;
}

uint32_t ageFlags(uint32_t age, PKCS_OBJECT& policy) {
  const uint32_t maxAge = obGetULong(policy, VKCKA_PIN_MAX_AGE);
  const uint32_t warn = obGetULong(policy, VKCKA_PIN_WARN_PERIOD);
  if (maxAge == 0) return 0;
  if (age >= maxAge) return VKCKF_PIN_MAX_AGE;
  // With a maximum of 90 and a warning period of 10, ages 80 to 89 warn and 90 is expired. A
  // period longer than the maximum is ignored, which keeps the unsigned subtraction from wrapping.
  return warn != 0 && warn <= maxAge && age >= maxAge - warn ? VKCKF_PIN_WARN_PERIOD : 0;
}

}  // namespace

Status osr_evaluatePinRole(TOKEN_CONTEXT& token, PKCS_OBJECT* object, ByteView pin, uint32_t& flags, int* quality) {
  const TraceScope trace(kPolicyModule);
  return trace.run([&] {
    const ROLES role = roleOfPolicy(object);
    bool mustChange = false;
    TRY(osr_getMustChangePinRole(token, role, mustChange));
    PIN_POLICY policy;
    TRY(osr_getPinPolicy(token, role, policy));
    flags = osr_checkPP(policy, pin, quality) | (mustChange ? VKCKF_PIN_MUST_CHANGE : 0);

    if (!object) object = findPinPolicyObject(getTokenFromContext(token));
    // Without a policy object the age is not judged.
    if (object) flags |= ageFlags(osr_getPinAge(token, role), *object);
    if (quality) trace.dec("*pqVal", *quality);
    trace.hex("*pqFlags", flags);
    return kOk;
  });
}

}  // namespace vornik
