/*
 * Reads and writes the PIN policies of the roles, judges a new PIN by them, and asks a card why it
 * refused one. An MD card has all policies in one file, so setting one role's policy reads them
 * all, replaces one and writes the file again, while a .NET card is handled role by role. The file
 * is cached once read, and the copy is dropped before a write.
 */
#include "ostrel/roles/pin_policy.h"

#include "ostrel/channel/applet_version.h"
#include "ostrel/channel/send.h"
#include "ostrel/engine/kept_values.h"
#include "ostrel/files/md_files.h"
#include "ostrel/net/net_roles.h"
#include "ostrel/roles/pin_check.h"
#include "ostrel/roles/role_trace.h"

namespace vornik {
namespace {

constexpr CacheKey kPolicyFileKey = "osrPinPolicyAll";
constexpr uint16_t kTagPolicyError = 0xDF40;

// Indexed by the card's code, so the order must be that of PPERR: 0 is PPERR_OK and 11 is
// PPERR_PIN_TRY_LIMIT.
constexpr std::array kPolicyErrorNames = {
    "PPERR_OK",
    "PPERR_MIN_LEN",
    "PPERR_MAX_LEN",
    "PPERR_CHARSET_INVALID",
    "PPERR_MISSING_MANDATORY",
    "PPERR_COMPLEXITY1",
    "PPERR_COMPLEXITY2",
    "PPERR_ADJACENT",
    "PPERR_PIN_HISTORY",
    "PPERR_MAX_SEQUENCE",
    "PPERR_NUMBER_OF_ADJACENT",
    "PPERR_PIN_TRY_LIMIT",
};

}  // namespace

Status readPolicyFile(TOKEN_CONTEXT& token, PolicyFile& file) {
  if (cacheGetExact(osr_cacheFor(token, kPolicyFileKey), kPolicyFileKey, file)) return kOk;
  Buffer stored;
  TRY(osr_READ(token, kPathPinPolicy, stored));
  // Checked before the file is cached, so one of another length is never kept.
  if (stored.size() != file.size()) return kErrBufferTooSmall;
  cacheSet(osr_cacheFor(token, kPolicyFileKey), kPolicyFileKey, stored);
  return copyBytes(stored, file);
}

// The new content is not cached, so the next readPolicyFile fetches what the card really holds.
Status writePolicyFile(TOKEN_CONTEXT& token, const PolicyFile& file) {
  cacheClear(osr_cacheFor(token, kPolicyFileKey),
             kPolicyFileKey);  // first, since a write that fails may still have reached the card
  return osrmd_WRITE(token, kPathPinPolicy, file);
}

bool knowsSingleSignOn(const OSR_CARD_STATE& osr) {
  // On a plus card that is not mobile, 4.2 fails this, while 4.3 and 5.0 pass.
  return osr.isPlusCard && !osr.isMobile && (osr.appVersion.major > 4 || osr_isApplet4From(osr, 3));
}

Status osr_getPinPolicy(TOKEN_CONTEXT& token, ROLES role, PIN_POLICY& policy) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role);
  return trace.run([&] {
    if (token.osr.isNet) {
      TRY(osrnet_getPinPolicy(token, role, policy));
    } else {
      PinPolicies policies;
      TRY(osr_getPinPolicyAll(token, policies));
      policy = policies[osr_roleToIndex(role)];
    }
    // Applied to the result alone. osr_setPinPolicy reads through osr_getPinPolicyAll instead, so
    // the other roles' stored flags are not lost in a rewrite.
    if (!knowsSingleSignOn(token.osr)) policy.isSSO = false;
    return kOk;
  });
}

Status osr_setPinPolicy(TOKEN_CONTEXT& token, ROLES role, const PIN_POLICY& policy) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role);
  return trace.run([&] {
    if (token.osr.isNet) return osrnet_setPinPolicy(token, role, policy);
    PinPolicies policies;
    TRY(osr_getPinPolicyAll(token, policies));
    policies[osr_roleToIndex(role)] = policy;
    return osr_setPinPolicyAll(token, policies);
  });
}

Status checkNewPin(TOKEN_CONTEXT& token, ROLES role, ByteView pin) {
  if (pin.empty() || role == ROLES_PIN_ADMIN) return kOk;
  PIN_POLICY policy;
  TRY(osr_getPinPolicy(token, role, policy));
  const uint32_t broken = osr_checkPP(policy, pin);
  if (broken == 0) return kOk;
  // Length goes first: a PIN that is both too short and of the wrong characters gives
  // CKR_PIN_LEN_RANGE.
  return broken & (VKCKF_PIN_MIN_LEN | VKCKF_PIN_MAX_LEN) ? CKR_PIN_LEN_RANGE : CKR_PIN_INVALID;
}

Status osr_getPinPolicyAll(TOKEN_CONTEXT& token, PinPolicies& policies) {
  PolicyFile file{};
  TRY(readPolicyFile(token, file));
  ByteReader in(file);
  for (PIN_POLICY& policy : policies) policy = readPolicyRecord(in);
  // The loop still has to read this record to reach those after it, and its content is then
  // replaced by the defaults.
  policies[osr_roleToIndex(ROLES_PIN_ADMIN)] = {};
  return kOk;
}

Status osr_setPinPolicyAll(TOKEN_CONTEXT& token, const PinPolicies& policies) {
  PolicyFile file{};
  TRY(readPolicyFile(token, file));
  ByteWriter out(file);
  // The records are written one after another, so kAllRoles must run in the order of the role
  // index, by which osr_getPinPolicyAll reads them. The administrator's zeros keep the later
  // records in place.
  for (const ROLES role : kAllRoles) {
    if (role == ROLES_PIN_ADMIN) {
      out.fill(0, kPolicyRecordSize);
    } else {
      writePolicyRecord(policies[osr_roleToIndex(role)], out);
    }
  }
  return writePolicyFile(token, file);
}

Status osr_getPPErrors(TOKEN_CONTEXT& token, PPERR& error) {
  const TraceScope trace(kRolesModule);
  return trace.run([&] {
    APDU apdu;
    ByteView value;
    TRY(osr_getDataObject(token, kSmCase2, kTagPolicyError, kLeMax, apdu, value));
    if (value.size() != 1) return kErrInvalidData;
    error = static_cast<PPERR>(value.front());
    // A code beyond the table, such as 12, is still returned with kOk. Only the traced text falls
    // back.
    trace.message(error < kPolicyErrorNames.size() ? kPolicyErrorNames[error] : "PP ERROR: UNKNOWN");
    return kOk;
  });
}

}  // namespace vornik
