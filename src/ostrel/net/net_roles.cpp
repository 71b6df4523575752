/*
 * Puts questions and changes about roles and their PINs to a .NET card, by remote calls and
 * through card properties. The try limit, the PIN policy and the must-change flag of a role are
 * kept in the token's caches between calls. The two functions that change a PIN drop all three
 * before they reach the card, so that a later read cannot be answered from the old state. Retry
 * questions pass through a layer that first settles which role is meant and whether the card has
 * to be asked.
 */
#include "ostrel/net/net_roles.h"

#include "ostrel/channel/send.h"
#include "ostrel/engine/kept_values.h"
#include "ostrel/net/invoke.h"
#include "ostrel/net/net_card.h"
#include "ostrel/roles/pin_info.h"
#include "ostrel/roles/policy_record.h"
#include "ostrel/roles/retries.h"

namespace vornik {
namespace {

constexpr int kAdminMaxTries = 5;
// What the must-change property holds for a PIN that is ready for use. osrnet_isPinInitialized
// takes any other value as not initialised.
constexpr uint8_t kPinInitialised = 0;

using StoredPolicy = ByteArray<kPolicyRecordSize>;

// The role is part of the key, so each role has an entry of its own: a role numbered 1 gives
// "maxTries_01_data".
CacheKey maxTriesKey(ROLES role) { return {"maxTries_%02x_data", role}; }

// The cache that holds a property depends on its key, so osr_cacheFor chooses it here just as it
// does for the write in osrnet_changeAuthenticatorEx. The two must agree, or an old entry would
// survive.
void forgetPinState(TOKEN_CONTEXT& token, ROLES role) {
  osrnet_forgetMaxTries(token, role);
  for (const uint8_t property : {kNetPropPinPolicy, kNetPropMustChangePin}) {
    const CacheKey key = osrnet_cardPropertyKey(property, role);
    cacheClear(osr_cacheFor(token, key), key);
  }
}

// A status that osr_cardRefused does not recognise passes unchanged, so other failures are not
// reported as a wrong PIN.
Status refusalAsWrongPin(const TOKEN_CONTEXT& token, Status rv) {
  return osr_cardRefused(token, rv) ? CKR_PIN_INCORRECT : rv;
}

// For a card that refuses to give a policy. The administrator gets a minimum length of 0 and no
// right to unblock, any other role a minimum of 4 and that right. Fields not named here keep the
// initial values of PIN_POLICY.
PIN_POLICY defaultPolicy(ROLES role) {
  constexpr uint8_t kMinUserPinLength = 4;
  const bool admin = role == ROLES_PIN_ADMIN;
  return {.maxTry = UINT8_MAX,
          .minLen = admin ? uint8_t{0} : kMinUserPinLength,
          .maxLen = UINT8_MAX,
          .charset = kCharsetDigits | kCharsetUpperCase | kCharsetLowerCase | kCharsetSpecial | kCharsetNonAscii,
          .isAdjacentAllowed = true,
          .isUnblock = !admin};
}

// The reads follow the byte order of the record, so they cannot be reordered. encodePolicy writes
// the same fourteen fields in the same order, and a change to one needs the same change to the
// other.
PIN_POLICY decodePolicy(const StoredPolicy& stored) {
  ByteReader in(stored);
  PIN_POLICY policy;
  policy.maxTry = in.u8();
  policy.minLen = in.u8();
  policy.maxLen = in.u8();
  policy.charset = in.u8();
  policy.complexity1 = limitFromCard(in.u8());
  policy.complexity2 = limitFromCard(in.u8());
  policy.isAdjacentAllowed = in.u8() != 0;
  policy.historyNb = in.u8();
  policy.isUnblock = in.u8() != 0;
  policy.isSSO = in.u8() != 0;
  policy.oneOfEachCharset = in.u8() != 0;
  policy.mandatoryCharset = in.u8();
  policy.maxSequence = limitFromCard(in.u8());
  // When adjacent repeats are forbidden the last byte is not read: a record with 0 in its seventh
  // byte and 3 in its fourteenth gives a maxAdjacent of 1, not 3.
  policy.maxAdjacent = policy.isAdjacentAllowed ? limitFromCard(in.u8()) : 1;
  return policy;
}

StoredPolicy encodePolicy(const PIN_POLICY& policy) {
  // Zeroed first, so that any byte beyond the fields written below is 0.
  StoredPolicy stored{};
  ByteWriter out(stored);
  out.u8(policy.maxTry).u8(policy.minLen).u8(policy.maxLen).u8(policy.charset);
  out.u8(limitToCard(policy.complexity1)).u8(limitToCard(policy.complexity2));
  out.u8(policy.isAdjacentAllowed).u8(policy.historyNb).u8(policy.isUnblock).u8(policy.isSSO);
  out.u8(policy.oneOfEachCharset).u8(policy.mandatoryCharset);
  out.u8(limitToCard(policy.maxSequence)).u8(limitToCard(policy.maxAdjacent));
  return stored;
}

// The default argument is evaluated where roleScope is called, so the trace carries the caller's
// name. Call it directly in the function to be traced, not inside the lambda given to run.
TraceScope roleScope(TraceModule module, RoleSet role, const char* function = __builtin_FUNCTION()) {
  const TraceScope trace(module, function);
  trace.hex("role", role);
  return trace;
}

}  // namespace

Status osrnet_getTriesCount(TOKEN_CONTEXT& token, ROLES role, int& tries) {
  const TraceScope trace = roleScope(kNetServiceModule, role);
  return trace.run([&] {
    // Set before the call, so that a failure leaves the unknown value and not whatever the caller
    // had there.
    tries = kUnknownRetries;
    NetResult result;
    TRY(osrnet_invoke(token, mscm::kGetTriesCount, {role}, result));
    tries = static_cast<int>(result.number);
    trace.dec("*tries", tries);
    return kOk;
  });
}

Status osrnet_getMaxTriesCount(TOKEN_CONTEXT& token, ROLES role, int& tries) {
  return roleScope(kNetServiceModule, role).run([&] {
    // The administrator's limit is kept in the private cache, that of any other role in the public
    // one. The read and the write below must use the same one.
    TOKEN_CACHE& cache = role == ROLES_PIN_ADMIN ? token.privateCache : token.publicCache;
    if (const auto cached = cacheGetByte(cache, maxTriesKey(role))) {
      tries = *cached;
      return kOk;
    }
    tries = kUnknownRetries;
    NetResult result;
    TRY(osrnet_invoke(token, mscm::kGetMaxTriesCount, {role}, result));
    tries = static_cast<int>(result.number);
    // Reached only after the card has answered, so the unknown value is never cached.
    cacheSetByte(cache, maxTriesKey(role), static_cast<uint8_t>(tries));
    return kOk;
  });
}

// Clears both caches, so it need not repeat the choice that osrnet_getMaxTriesCount makes by role.
void osrnet_forgetMaxTries(TOKEN_CONTEXT& token, ROLES role) { cacheClearBoth(token, maxTriesKey(role)); }

Status osrnet_formatGetRolePINRetries(TOKEN_CONTEXT& token, ROLES role, bool max, int& retries) {
  const TraceScope trace = roleScope(kNetEngineModule, role);
  trace.flag("max", max);
  return trace.run([&] {
    // Only the limit is fixed: with `max` the administrator gets 5 without a call, while the tries
    // left for that role still come from the card.
    if (max && role == ROLES_PIN_ADMIN) {
      retries = kAdminMaxTries;
    } else {
      TRY(max ? osrnet_getMaxTriesCount(token, role, retries) : osrnet_getTriesCount(token, role, retries));
    }
    trace.dec("outData", retries);
    return kOk;
  });
}

Status osrnet_formatGetPINRetries(TOKEN_CONTEXT& token, bool admin, bool max, int& retries) {
  const TraceScope trace(kNetEngineModule);
  trace.flag("admin", admin).flag("max", max);
  return trace.run([&] {
    ROLES role = ROLES_PIN_USER;
    // A lookup that fails or finds no role falls back to the administrator, and its error does not
    // reach the caller. The lookup writes `role`, so the comparison with ROLES_NONE has to come
    // second. Without `admin` it is skipped and the user role stays.
    if (admin && (osr_getPinUnblockRole(token, token.osr.userRole, role) != kOk || role == ROLES_NONE)) {
      role = ROLES_PIN_ADMIN;
    }
    TRY(osrnet_formatGetRolePINRetries(token, role, max, retries));
    trace.dec("*retries", retries);
    return kOk;
  });
}

Status osrnet_authenticateEx(TOKEN_CONTEXT& token, NetAuthMode mode, ROLES role, ByteView data, MutableBytes out,
                             size_t& length) {
  const TraceScope trace = roleScope(kNetServiceModule, role);
  trace.dec("mode", mode).secret("data", data);
  return trace.run([&] {
    return osrnet_invokeForBytes(token, mscm::kAuthenticateEx, {mode, role, data}, out, length);
  });
}

Status osrnet_authenticateEx(TOKEN_CONTEXT& token, NetAuthMode mode, ROLES role, ByteView data) {
  size_t length = 0;
  // An answer that does not fit the empty output gives CKR_BUFFER_TOO_SMALL, which counts as
  // success here because the answer is not wanted.
  return allowStatus(CKR_BUFFER_TOO_SMALL, osrnet_authenticateEx(token, mode, role, data, {}, length));
}

Status osrnet_getChallengeEx(TOKEN_CONTEXT& token, ByteArray<kChallengeSize>& challenge) {
  return TraceScope(kNetServiceModule).run([&] {
    Buffer answer;
    TRY(osrnet_invokeForBytes(token, mscm::kGetChallengeEx, {}, answer));
    // The size is compared before the copy, so `challenge` is written only from an answer of
    // exactly its own length.
    return answer.size() == challenge.size() ? copyBytes(answer, challenge) : kErrInvalidData;
  });
}

Status olsnet_isAuthenticated(TOKEN_CONTEXT& token, ROLES role, bool& authenticated) {
  const TraceScope trace = roleScope(kNetServiceModule, role);
  return trace.run([&] {
    NetResult result;
    TRY(osrnet_invoke(token, mscm::kIsAuthenticated, {role}, result));
    // Any number but 0 counts as logged in. After a failed call the caller's value is left as it
    // was.
    authenticated = result.number != 0;
    trace.flag("*authenticated", authenticated);
    return kOk;
  });
}

Status osrnet_roleLogout(TOKEN_CONTEXT& token, ROLES role) {
  return roleScope(kNetServiceModule, role).run([&] { return osrnet_invoke(token, mscm::kRoleLogout, {role}); });
}

Status osrnet_deauthenticateEx(TOKEN_CONTEXT& token, RoleSet roles) {
  return roleScope(kNetServiceModule, roles).run([&] {
    return osrnet_invoke(token, mscm::kDeauthenticateEx, {roles});
  });
}

Status osrnet_changeAuthenticatorEx(TOKEN_CONTEXT& token, NetAuthenticatorMode mode, ROLES role, ByteView oldValue,
                                    ROLES targetRole, ByteView newValue, int maxTries) {
  const TraceScope trace = roleScope(kNetServiceModule, role);
  trace.dec("mode", mode).secret("oldValue", oldValue).hex("targetRole", targetRole).secret("newValue", newValue);
  trace.dec("maxTries", maxTries);
  return trace.run([&] {
    // Done before the call, so the entries are gone whatever the card answers. The new value
    // belongs to targetRole, so it is that role's state that is dropped and not that of `role`.
    forgetPinState(token, targetRole);
    const NetArgs arguments = {mode, role, oldValue, targetRole, newValue, maxTries};
    TRY(refusalAsWrongPin(token, osrnet_invoke(token, mscm::kChangeAuthenticatorEx, arguments)));
    // A PIN that has just been set needs no change, so the flag is cached as such and
    // osrnet_isPinInitialized can take it from there. This has to follow forgetPinState, which
    // would drop it again.
    if (isNetService7(token)) {
      const CacheKey key = osrnet_cardPropertyKey(kNetPropMustChangePin, targetRole);
      cacheSetByte(osr_cacheFor(token, key), key, kPinInitialised);
    }
    return kOk;
  });
}

Status osrnet_changeReferenceData(TOKEN_CONTEXT& token, NetReferenceMode mode, ROLES role, ByteView oldValue,
                                  ByteView newValue, int maxTries) {
  const TraceScope trace = roleScope(kNetServiceModule, role);
  trace.dec("mode", mode).secret("oldValue", oldValue).secret("newValue", newValue).dec("maxTries", maxTries);
  return trace.run([&] {
    // This method has no separate target: the role that is named is the one whose value changes.
    forgetPinState(token, role);
    const NetArgs arguments = {mode, role, oldValue, newValue, maxTries};
    return refusalAsWrongPin(token, osrnet_invoke(token, mscm::kChangeReferenceData, arguments));
  });
}

Status osrnet_getPinPolicy(TOKEN_CONTEXT& token, ROLES role, PIN_POLICY& policy) {
  return roleScope(kNetEngineModule, role).run([&] {
    StoredPolicy stored{};
    const Status rv = osrnet_getCardProperty(token, kNetPropPinPolicy, role, Caching::kOn, stored);
    // A refusal passes as success here, so `rv` is looked at once more below to choose between the
    // card's record and the default. Any other failure returns with `policy` untouched.
    TRY(osr_allowRefusal(token, rv));
    policy = rv == kOk ? decodePolicy(stored) : defaultPolicy(role);
    return kOk;
  });
}

Status osrnet_setPinPolicy(TOKEN_CONTEXT& token, ROLES role, const PIN_POLICY& policy) {
  return roleScope(kNetEngineModule, role).run([&] {
    StoredPolicy present{};
    // Read for the status alone. A card that cannot give its present policy, even by a mere
    // refusal, ends the call here, and nothing is written.
    TRY(osrnet_getCardProperty(token, kNetPropPinPolicy, role, Caching::kOn, present));
    return osrnet_setCardProperty(token, kNetPropPinPolicy, role, encodePolicy(policy));
  });
}

Status osrnet_isPinInitialized(TOKEN_CONTEXT& token, ROLES role, bool& initialized) {
  return roleScope(kNetEngineModule, role).run([&] {
    // The preset decides the answer when the card refuses the property: the PIN then counts as
    // initialised.
    ByteArray<1> flag = {kPinInitialised};
    TRY(osr_allowRefusal(token, osrnet_getCardProperty(token, kNetPropMustChangePin, role, Caching::kOn, flag)));
    initialized = flag.front() == kPinInitialised;
    return kOk;
  });
}

}  // namespace vornik
