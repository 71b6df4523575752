/*
 * Presents the rules for one role's PIN as a PKCS#11 hardware feature object. Reads answer from
 * the role's policy, with the age and warning periods coming from the card's properties. A write
 * gathers policy, PIN data and properties in a PolicyEdit, applies the whole template to it in
 * memory, and then stores the policy and the properties separately, each only if its own flag is
 * set. Loading can raise these flags by itself, so a write may also bring the stored records into
 * line.
 */
#include "ostrel/channel/send.h"
#include "ostrel/engine/card_queries.h"
#include "ostrel/engine/configuration.h"
#include "ostrel/objects/attribute_write.h"
#include "ostrel/objects/features.h"
#include "ostrel/objects/handles.h"
#include "ostrel/objects/object_trace.h"
#include "ostrel/roles/login.h"
#include "ostrel/roles/pin_info_data.h"
#include "ostrel/roles/pin_policy.h"
#include "ostrel/roles/pin_validity.h"

namespace vornik {
namespace {

constexpr uint32_t kPolicyType = 1;
constexpr uint32_t kMixLevel = 2;
constexpr uint32_t kNoNeighbours = 1;  // as VKCKA_PIN_MAX_ADJACENT
constexpr uint8_t kMaxHistory = 10;

constexpr uint8_t kLongestGlobalPin = 16;
constexpr uint8_t kLongestMdPin = 64;
constexpr uint8_t kLongestNetPin = 255;

// Two bit sets encode three states. With bit 0x02, a charset of 0x05 means forbidden whatever the
// mandatory set says; a charset of 0x07 means required if the mandatory set has the bit, and
// allowed if not.
uint32_t osr_charsetState(const PIN_POLICY& policy, uint8_t bit) {
  if ((policy.charset & bit) == 0) return kPinCharsForbidden;
  return (policy.mandatoryCharset & bit) != 0 ? kPinCharsRequired : kPinCharsAllowed;
}

void osr_setCharsetState(PIN_POLICY& policy, uint8_t bit, uint32_t state) {
  if (state > kPinCharsRequired) return;
  const auto assign = [bit](uint8_t& set, bool on) { set = static_cast<uint8_t>(on ? set | bit : set & ~bit); };
  // Both sets are written each time, which keeps a forbidden kind from staying mandatory. For bit
  // 0x02 and sets 0x07 and 0x02, forbidding gives 0x05 and 0x00, while allowing gives 0x07 and
  // 0x00.
  assign(policy.charset, state != kPinCharsForbidden);
  assign(policy.mandatoryCharset, state == kPinCharsRequired);
}

// When neighbours are not allowed, the stored number does not count and the limit reads as 1.
uint32_t maxAdjacent(const PIN_POLICY& policy) { return policy.isAdjacentAllowed ? policy.maxAdjacent : kNoNeighbours; }

// Reading.

struct RolePolicy {
  TOKEN_CONTEXT& token;
  ROLES role;
  PIN_POLICY policy;
};
using Read = const RolePolicy&;

// Letters of one case are allowed wherever letters as such are.
uint32_t caseState(const PIN_POLICY& policy, uint8_t bit) {
  const uint32_t state = osr_charsetState(policy, bit);
  return state == kPinCharsForbidden ? osr_charsetState(policy, kCharsetLetters) : state;
}

Status answerWarnPeriod(Read read, ATT_NODE& node) {
  PROPERTY_FILE properties;
  // Without a property file, the answer comes from the blank record.
  TRY(allowStatus(kErrNotFound, osr_getPropertyEx(read.token, properties)));
  return answerWith(node, properties.warnPeriods[osr_roleToIndex(read.role)]);
}

constexpr AttributeRule<Read> kAnswers[] = {
    {CKA_CLASS, CKO_HW_FEATURE},
    {CKA_HW_FEATURE_TYPE, VKCKH_PIN_POLICY},
    {CKA_PRIVATE, false},
    {CKA_MODIFIABLE, true},
    {VKCKA_OWNER, CKU_SO},
    {VKCKA_PIN_PROXY, false},
    {VKCKA_PIN_POLICY_TYPE, kPolicyType},
    {VKCKA_PIN_MIX_CHARS, false},
    {VKCKA_PIN_MIX_LEVEL, kMixLevel},
    {VKCKA_PIN_MIN_AGE, 0U},
    {VKCKA_PIN_MAX_AGE, [](Read r) { return osr_getPinMaxAge(r.token, r.role); }},
    {VKCKA_PIN_WARN_PERIOD, answerWarnPeriod},
    {VKCKA_PIN_ROLE_ID, [](Read r) { return osr_roleToUserType(r.role); }},
    {VKCKA_PIN_MIN_LEN, [](Read r) { return r.policy.minLen; }},
    {VKCKA_PIN_MAX_LEN, [](Read r) { return r.policy.maxLen; }},
    {VKCKA_PIN_HISTORY_SIZE, [](Read r) { return r.policy.historyNb; }},
    {VKCKA_PIN_MAX_REPEATED, [](Read r) { return r.policy.complexity1; }},
    {VKCKA_PIN_ONE_CHR_APPEAR, [](Read r) { return r.policy.complexity2; }},
    {VKCKA_PIN_MAX_SEQUENCE, [](Read r) { return r.policy.maxSequence; }},
    {VKCKA_PIN_MAX_ADJACENT, [](Read r) { return maxAdjacent(r.policy); }},
    {VKCKA_PIN_SSO, [](Read r) { return r.policy.isSSO; }},
    {VKCKA_PIN_NUMBERS, [](Read r) { return osr_charsetState(r.policy, kCharsetDigits); }},
    {VKCKA_PIN_NON_ALPHA, [](Read r) { return osr_charsetState(r.policy, kCharsetSpecial); }},
    {VKCKA_PIN_SPECIAL, [](Read r) { return osr_charsetState(r.policy, kCharsetNonAscii); }},
    {VKCKA_PIN_ALPHA, [](Read r) { return osr_charsetState(r.policy, kCharsetLetters); }},
    {VKCKA_PIN_UPPER_CASE, [](Read r) { return caseState(r.policy, kCharsetUpperCase); }},
    {VKCKA_PIN_LOWER_CASE, [](Read r) { return caseState(r.policy, kCharsetLowerCase); }},
};

// Writing.

struct PolicyEdit : RolePolicy {
  PIN_INFO_DATA pinInfo = {};
  PROPERTY_FILE properties = {};
  // The two flags are separate because policy and properties are stored by different calls, and an
  // edit of one should not rewrite the other.
  bool policyChanged = false;
  bool propertiesChanged = false;

  // True only for the user's PIN. An unset `globalPin` counts as false, so the answer can be
  // relied on only after osr_learnPinRef has run.
  bool hasGlobalPin() const { return token.osr.globalPin.value_or(false) && role == ROLES_PIN_USER; }
  uint8_t longestPin() const {
    // Tested first, so with `isNet` the limit is 255 for each role. Otherwise it is 16 for the
    // user's global PIN and 64 for the rest.
    if (token.osr.isNet) return kLongestNetPin;
    return hasGlobalPin() ? kLongestGlobalPin : kLongestMdPin;
  }
  // The pointer to member lets one function serve the fields of the policy, and ties each change
  // to `policyChanged`.
  template <class Field>
  Status update(const char* name, Field PIN_POLICY::*field, const ATT_NODE& node) {
    return updateField(name, policy.*field, node, policyChanged);
  }
};
using Edit = PolicyEdit&;

Status setLength(Edit edit, const char* name, uint8_t PIN_POLICY::*field, const ATT_NODE& node) {
  // The upper bound depends on card and role: a maximum of 20 is refused for a global PIN, whose
  // limit is 16, but is within the 64 of other PINs.
  TRY(checkRange(node, {"((CK_ULONG)ppmin)", kShortestPin}, {"((CK_ULONG)ppmax)", edit.longestPin()}));
  return edit.update(name, field, node);
}

Status setMaxAge(Edit edit, ATT_NODE& node) {
  // Periods belong to the properties and not to the policy, hence the other flag.
  return updateField("period", edit.properties.periods[osr_roleToIndex(edit.role)].days, node, edit.propertiesChanged);
}

Status setWarnPeriod(Edit edit, ATT_NODE& node) {
  return updateField("warning", edit.properties.warnPeriods[osr_roleToIndex(edit.role)], node, edit.propertiesChanged);
}

Status setHistorySize(Edit edit, ATT_NODE& node) {
  TRY(checkRange(node, {"(0x00)", 0}, {"(0x0A)", kMaxHistory}));
  // With `resetPinHistory`, a size other than 0 forces the policy to be stored even when it equals
  // the present one. Writing 5 over 5 would otherwise send nothing to the card.
  if (edit.token.osr.resetPinHistory && attGetULong(node) != 0) {
    traceUpdate("(reset)", true, node);
    edit.policyChanged = true;
  }
  return edit.update("(pPinPolicy->historyNb)", &PIN_POLICY::historyNb, node);
}

template <uint8_t kBit>
Status setCharset(Edit edit, ATT_NODE& node) {
  const uint32_t state = osr_charsetState(edit.policy, kBit);
  // A state that is already in force leaves the flag alone, so repeating what was read causes no
  // write.
  if (state == attGetULong(node)) return kOk;
  traceUpdate("state", state, node);
  osr_setCharsetState(edit.policy, kBit, attGetULong(node));
  edit.policyChanged = true;
  return kOk;
}

Status setMaxAdjacent(Edit edit, ATT_NODE& node) {
  const uint32_t oldLimit = maxAdjacent(edit.policy);
  const uint8_t newLimit = limitFromCard(static_cast<uint8_t>(attGetULong(node)));
  if (newLimit == oldLimit) return kOk;
  kTrace.dec("oldMaxAdjust", oldLimit).dec("newMaxAdjust", newLimit);
  // A limit of 1 is stored as "not allowed" with the number 0, and maxAdjacent turns that back
  // into 1. A limit of 3 is stored as "allowed" with the number 3.
  edit.policy.isAdjacentAllowed = newLimit != kNoNeighbours;
  edit.policy.maxAdjacent = edit.policy.isAdjacentAllowed ? newLimit : 0;
  edit.policyChanged = true;
  return kOk;
}

// CKU_SO is 0 in PKCS#11, so the zero demanded for VKCKA_OWNER is the value that a read gives.
constexpr FixedAttribute kFixed[] = {
    {CKA_CLASS, kFeatureClass}, {CKA_HW_FEATURE_TYPE, {"(0x80005003)", VKCKH_PIN_POLICY}},
    {CKA_PRIVATE, kZero},       {CKA_MODIFIABLE, kOne},
    {VKCKA_OWNER, kZero},       {VKCKA_PIN_PROXY, kZero},
    {VKCKA_PIN_MIN_AGE, kZero}, {VKCKA_PIN_POLICY_TYPE, {"(0x00000001)", kPolicyType}},
};

constexpr AttributeRule<Edit> kChanges[] = {
    {VKCKA_PIN_ROLE_ID, [](Edit e, ATT_NODE& a) { return checkRoleId(a, e.role); }},
    {VKCKA_PIN_MIN_LEN,
     [](Edit e, ATT_NODE& a) { return setLength(e, "(pPinPolicy->minLen)", &PIN_POLICY::minLen, a); }},
    {VKCKA_PIN_MAX_LEN,
     [](Edit e, ATT_NODE& a) { return setLength(e, "(pPinPolicy->maxLen)", &PIN_POLICY::maxLen, a); }},
    {VKCKA_PIN_MAX_REPEATED,
     [](Edit e, ATT_NODE& a) { return e.update("(pPinPolicy->complexity1)", &PIN_POLICY::complexity1, a); }},
    {VKCKA_PIN_ONE_CHR_APPEAR,
     [](Edit e, ATT_NODE& a) { return e.update("(pPinPolicy->complexity2)", &PIN_POLICY::complexity2, a); }},
    {VKCKA_PIN_MAX_SEQUENCE,
     [](Edit e, ATT_NODE& a) { return e.update("(pPinPolicy->maxSequence)", &PIN_POLICY::maxSequence, a); }},
    {VKCKA_PIN_SSO, [](Edit e, ATT_NODE& a) { return e.update("(pPinPolicy->isSSO)", &PIN_POLICY::isSSO, a); }},
    {VKCKA_PIN_MAX_ADJACENT, setMaxAdjacent},
    {VKCKA_PIN_HISTORY_SIZE, setHistorySize},
    {VKCKA_PIN_MAX_AGE, setMaxAge},
    {VKCKA_PIN_WARN_PERIOD, setWarnPeriod},
    {VKCKA_PIN_NUMBERS, setCharset<kCharsetDigits>},
    {VKCKA_PIN_UPPER_CASE, setCharset<kCharsetUpperCase>},
    {VKCKA_PIN_LOWER_CASE, setCharset<kCharsetLowerCase>},
    {VKCKA_PIN_NON_ALPHA, setCharset<kCharsetSpecial>},
    {VKCKA_PIN_SPECIAL, setCharset<kCharsetNonAscii>},
    {VKCKA_PIN_ALPHA, setCharset<kCharsetLetters>},
    {VKCKA_PIN_MIX_CHARS, ignoreUnsupported<Edit>},
    {VKCKA_PIN_MIX_LEVEL, ignoreUnsupported<Edit>},
    {VKCKA_PIN_SO_MAX_AGE, ignoreUnsupported<Edit>},
};

// What the card enforces counts for more than what its policy file says.
void adoptEnforcedPolicy(Edit edit) {
  PIN_POLICY enforced = edit.pinInfo.block.policy;
  // A difference between the two policies is enough to have the policy stored, even if the
  // template changes nothing in it.
  edit.policyChanged = enforced != edit.policy;
  // An enforced maximum of 64 is longer than a global PIN can be. It is cut to 16 here, and the
  // flag makes sure that the corrected value is stored.
  if (edit.hasGlobalPin() && enforced.maxLen == kLongestMdPin) {
    enforced.maxLen = kLongestGlobalPin;
    edit.policyChanged = true;
  }
  edit.policy = enforced;
}

Status loadPolicy(Edit edit) {
  TOKEN_CONTEXT& token = edit.token;
  TRY(osr_learnPinRef(token, edit.role));  // which also decides the longest PIN
  // If a refusal is let pass, or the step is skipped for `isNet`, there is no enforced policy to
  // adopt and the one from osr_getPinPolicy stands.
  if (!token.osr.isNet) TRY(osr_allowRefusal(token, osr_getPinInfoData(token, edit.role, false, edit.pinInfo)));
  TRY(osr_getPinPolicy(token, edit.role, edit.policy));
  if (const Status rv = osr_getPropertyEx(token, edit.properties); rv != kOk) {
    // After any other failure, the blank record would replace periods that the card does have.
    TRY(osr_allowRefusal(token, allowStatus(kErrNotFound, rv)));
    kTrace.message("Pin period not exist");
    // The blank record now stands for the missing one and is marked for storing, whether or not
    // the template sets a period.
    edit.propertiesChanged = true;
  }
  // Has to come after osr_getPinPolicy, whose result it compares with the enforced policy and then
  // replaces.
  if (edit.pinInfo.has(kPinFieldPolicy)) adoptEnforcedPolicy(edit);
  return kOk;
}

Status storePolicy(Edit edit) {
  if (edit.pinInfo.has(kPinFieldPolicy)) {
    // Only the policy is marked as present, so the other fields that were read along with it are
    // not offered for writing.
    edit.pinInfo.fieldsPresent = kPinFieldPolicy;
    edit.pinInfo.block.policy = edit.policy;
    TRY(osr_setPinInfoData(edit.token, edit.role, edit.pinInfo));
  } else {
    kTrace.message("Option not supported");
  }
  // Runs on both paths. When the card's PIN data takes a policy, that goes first, and its failure
  // keeps this record from getting ahead of what the card enforces.
  return osr_setPinPolicy(edit.token, edit.role, edit.policy);
}

Status storeProperties(Edit edit) {
  const Status rv = osr_setPropertyEx(edit.token, edit.properties);
  if (rv != kOk) kTrace.message("Pin period not supported");
  // The policy may have been stored by now, so a card that has no place for the periods does not
  // make the whole write fail.
  return osr_allowRefusal(edit.token, allowStatus(kErrNotFound, rv));
}

}  // namespace

Status osr_formatReadPinPolicy(TOKEN_CONTEXT& token, ROLES role, ATT_NODE& node) {
  return traceAnswer(TraceScope(kFeatureModule), node, [&] {
    RolePolicy read{token, role, {}};
    TRY(osr_getPinPolicy(token, role, read.policy));
    return applyRules(kAnswers, read, node, invalidType);
  });
}

Status osr_formatWritePinPolicy(TOKEN_CONTEXT& token, ROLES role, ATT_TEMPLATE& attributes) {
  const TraceScope trace(kFeatureModule);
  trace.hex("handle", makeHandle(kObjPinPolicy, kSpecNone, osr_roleToIndex(role)));
  return trace.run([&] {
    TRY(osr_ensureLoginRole(token, ROLES_PIN_ADMIN, Ensure::kLogin));
    PolicyEdit edit{{token, role, {}}};
    TRY(loadPolicy(edit));
    // Whatever went wrong in the template, the caller sees this one status. The edits were made in
    // memory only, so nothing has been stored.
    if (applyTemplate(kFixed, kChanges, edit, attributes) != kOk) return CKR_ATTRIBUTE_VALUE_INVALID;
    if (edit.policyChanged) TRY(storePolicy(edit));
    // With `isNet` the properties are not stored, even if their flag is set, and the write still
    // succeeds.
    return edit.propertiesChanged && !token.osr.isNet ? storeProperties(edit) : kOk;
  });
}

}  // namespace vornik
