/*
 * Presents the settings of one role's PIN as a PKCS#11 hardware feature object. A read loads the
 * settings of the roles and lets the table kAnswers produce the one attribute that was asked for.
 * A write needs the administrator's login, checks and applies the whole template to a copy in
 * memory through kFixed and kChanges, and stores that copy if a setter has raised `changed`.
 */
#include "ostrel/objects/attribute_write.h"
#include "ostrel/objects/features.h"
#include "ostrel/objects/object_trace.h"
#include "ostrel/objects/pin_retries.h"
#include "ostrel/roles/auth_method.h"
#include "ostrel/roles/links.h"
#include "ostrel/roles/login.h"
#include "ostrel/roles/pin_info.h"

namespace vornik {
namespace {

constexpr uint32_t kAdminRetryLimit = 5;

// osr_getPinInfo has already put the setting "PinCacheTimeout" in place of the user's cache policy.
struct RoleConfig {
  TOKEN_CONTEXT& token;
  ROLES role;
  // Refers into the caller's ROLES_INFO, so an edit made through it is part of what osr_setPinInfo
  // stores, and that record has to outlive this one.
  ROLE_INFO& info;
  bool changed = false;
};

// Reading.

using Read = const RoleConfig&;

Status answerInitialized(Read read, ATT_NODE& node) {
  bool onPinPad = false;
  if (!read.token.osr.isPlusCard) {
    // A role whose PIN is entered on a PIN pad counts as initialized. If the query fails,
    // `onPinPad` stays false and the stored flag decides alone.
    ignoreStatus(osr_isRoleUsingProtectedAuthenticationPath(read.token, read.role, false, onPinPad));
  }
  return answerWith(node, read.info.initialized || onPinPad);
}

Status answerOwners(Read read, ATT_NODE& node) {
  // Room for every role at once. Each bit set in `unblock_roles` adds one four-byte user type, so
  // two owners give eight bytes and no owner gives an empty value.
  ByteArray<kMaxRoles * sizeof(CK_USER_TYPE)> owners;
  ByteWriter out(owners);
  for (const ROLES role : kAllRoles) {
    if (read.info.unblock_roles & role) out.u32le(osr_roleToUserType(role));
  }
  return answerWith(node, out.written());
}

Status answerLink(Read read, ATT_NODE& node) {
  PIN_LINK_CONFIG config;
  // A card without a link file leaves `config` empty, so no row is found and the answer is
  // kNoUserType, as for a role that is not linked.
  TRY(allowStatus(kErrNotFound, osr_pinLinkGetConfig(read.token, config)));
  const PIN_LINK_REC* const link = findRow(config.pinLink, read.role, &PIN_LINK_REC::targetRole);
  return answerWith(node, link ? osr_roleToUserType(link->sourceRole) : kNoUserType);
}

Status answerPinPad(Read read, ATT_NODE& node) {
  bool used = false;
  bool required = false;
  const Status rv =
      osr_isRoleUsingProtectedAuthenticationPath(read.token, read.role, node.type == VKCKA_PIN_CHANGE, used, &required);
  // One function serves three attributes. When a PIN pad is used but not required, VKCKA_PIN_AUTH
  // is true and VKCKA_PIN_EXTERNAL_REQUIRED is false; VKCKA_PIN_CHANGE asks about changing the PIN
  // instead.
  if (rv == kOk) return answerWith(node, used && (required || node.type != VKCKA_PIN_EXTERNAL_REQUIRED));
  // The failure is noted on this attribute alone and not returned as the result of the read.
  node.status = rv;
  return kOk;
}

template <const char* (*kText)(ROLES, bool)>
Status answerText(Read read, ATT_NODE& node) {
  const char* const text = kText(read.role, read.token.osr.isCC);
  // The text function may return null for a role, and the attribute is then refused as one that
  // the object does not have.
  return text ? answerWith(node, asBytes(text)) : refuseWith(node, CKR_ATTRIBUTE_TYPE_INVALID);
}

Status answerRetryLimit(Read read, ATT_NODE& node) {
  if (read.role == ROLES_PIN_ADMIN) return answerWith(node, kAdminRetryLimit);
  int limit = 0;
  const Status rv = osr_getPinRetriesCount(read.token, read.role, RetryCount::kMaximum, limit);
  // The node gets a value even on failure, namely 0, and the status is still returned.
  attReturnULong(node, rv == kOk ? static_cast<uint32_t>(limit) : 0);
  return rv;
}

constexpr AttributeRule<Read> kAnswers[] = {
    {CKA_CLASS, CKO_HW_FEATURE},
    {CKA_HW_FEATURE_TYPE, VKCKH_PIN_CONFIG},
    {CKA_TOKEN, true},
    {CKA_PRIVATE, false},
    {CKA_MODIFIABLE, true},
    {VKCKA_PIN_ROLE_ID, [](Read r) { return osr_roleToUserType(r.role); }},
    {VKCKA_PIN_INITIALIZED, answerInitialized},
    {VKCKA_PIN_OWNERS, answerOwners},
    {VKCKA_PIN_LINK, answerLink},
    {VKCKA_PIN_TYPE, [](Read r) { return r.info.pin_type; }},
    {VKCKA_PIN_PURPOSE, [](Read r) { return r.info.pin_purpose; }},
    {VKCKA_PIN_FLAGS, [](Read r) { return r.info.pin_flags; }},
    {VKCKA_PIN_CACHE, [](Read r) { return r.info.cache_type; }},
    {VKCKA_PIN_CACHE_INFO, [](Read r) { return r.info.cache_info; }},
    {VKCKA_PIN_AUTH, answerPinPad},
    {VKCKA_PIN_CHANGE, answerPinPad},
    {VKCKA_PIN_EXTERNAL_REQUIRED, answerPinPad},
    {VKCKA_PIN_NAME, answerText<osr_roleName>},
    {VKCKA_PIN_DESCRIPTION, answerText<osr_roleLongName>},
    {VKCKA_PIN_RETRY, [](Read r) { return osr_getPinRetries(r.token, r.role, RetryCount::kLeft); }},
    {VKCKA_PIN_RETRY_MAX, [](Read r) { return osr_formatGetRolePINRetries(r.token, r.role, RetryCount::kMaximum); }},
    {VKCKA_PIN_RETRY_MAX_LIMIT, answerRetryLimit},
};

// Writing.

using Edit = RoleConfig&;

Status setInitialized(Edit edit, ATT_NODE& node) {
  // The range is tested before the update, here and in the setters below, so a refused value does
  // not reach the record.
  TRY(checkRange(node, kZero, kOne));
  return updateField("(infos.roles[index].initialized)", edit.info.initialized, node, edit.changed);
}

Status setType(Edit edit, ATT_NODE& node) {
  TRY(checkRange(node, {"(((PIN_TYPES)0))", 0}, {"(((PIN_TYPES)3))", kPinTypeNone}));
  return updateField("(infos.roles[index].pin_type)", edit.info.pin_type, node, edit.changed);
}

Status setPurpose(Edit edit, ATT_NODE& node) {
  TRY(checkRange(node, {"(((PIN_PURPOSES)0))", 0}, {"(((PIN_PURPOSES)6))", kPinPurposeUnblockOnly}));
  return updateField("(infos.roles[index].pin_purpose)", edit.info.pin_purpose, node, edit.changed);
}

Status setFlags(Edit edit, ATT_NODE& node) {
  return updateField("(infos.roles[index].pin_flags)", edit.info.pin_flags, node, edit.changed);
}

Status checkCacheIsOpen(Edit edit, uint32_t current, const ATT_NODE& node) {
  // Equality is tested first, so a template that repeats the current value passes even under a
  // fixed policy. With a current value of 1, writing 1 succeeds and writing 2 gives
  // CKR_ATTRIBUTE_READ_ONLY.
  if (attGetULong(node) == current || !isCachePolicyFixed(edit.role)) return kOk;
  kTrace.message(
      "Impossible to change pin cache type and pin cache timeout in case of PinCacheTimeout property is set");
  return CKR_ATTRIBUTE_READ_ONLY;
}

Status setCacheType(Edit edit, ATT_NODE& node) {
  // Comes before the range test, so under a fixed policy a value out of range is reported as
  // read-only.
  TRY(checkCacheIsOpen(edit, edit.info.cache_type, node));
  TRY(checkRange(node, {"(((PIN_CACHE_TYPES)0))", 0}, {"(((PIN_CACHE_TYPES)3))", kPinCacheAlwaysPrompt}));
  return updateField("(infos.roles[index].cache_type)", edit.info.cache_type, node, edit.changed);
}

Status setCacheInfo(Edit edit, ATT_NODE& node) {
  TRY(checkCacheIsOpen(edit, static_cast<uint32_t>(edit.info.cache_info), node));
  return updateField("(infos.roles[index].cache_info)", edit.info.cache_info, node, edit.changed);
}

// Attributes with one possible value. They match what kAnswers gives, so a template copied from a
// read is accepted.
constexpr FixedAttribute kFixed[] = {
    {CKA_CLASS, kFeatureClass}, {CKA_HW_FEATURE_TYPE, {"(0x8000500a)", VKCKH_PIN_CONFIG}},
    {CKA_TOKEN, kOne},          {CKA_PRIVATE, kZero},
    {CKA_MODIFIABLE, kOne},
};

// The entries with ignoreUnsupported can be read but have no setter here, so they leave `changed`
// alone.
constexpr AttributeRule<Edit> kChanges[] = {
    {VKCKA_PIN_ROLE_ID, [](Edit edit, ATT_NODE& node) { return checkRoleId(node, edit.role); }},
    {VKCKA_PIN_INITIALIZED, setInitialized},
    {VKCKA_PIN_TYPE, setType},
    {VKCKA_PIN_PURPOSE, setPurpose},
    {VKCKA_PIN_FLAGS, setFlags},
    {VKCKA_PIN_CACHE, setCacheType},
    {VKCKA_PIN_CACHE_INFO, setCacheInfo},
    {VKCKA_PIN_OWNERS, ignoreUnsupported<Edit>},
    {VKCKA_PIN_LINK, ignoreUnsupported<Edit>},
    {VKCKA_PIN_AUTH, ignoreUnsupported<Edit>},
    {VKCKA_PIN_CHANGE, ignoreUnsupported<Edit>},
    {VKCKA_PIN_NAME, ignoreUnsupported<Edit>},
    {VKCKA_PIN_DESCRIPTION, ignoreUnsupported<Edit>},
    {VKCKA_PIN_RETRY, ignoreUnsupported<Edit>},
    {VKCKA_PIN_RETRY_MAX, ignoreUnsupported<Edit>},
    {VKCKA_PIN_RETRY_MAX_LIMIT, ignoreUnsupported<Edit>},
};

}  // namespace

Status osr_formatReadPinConfig(TOKEN_CONTEXT& token, ROLES role, ATT_NODE& node) {
  return traceAnswer(TraceScope(kFeatureModule), node, [&] {
    ROLES_INFO infos;
    TRY(osr_getPinInfo(token, infos));
    // A type that is not in the table is left to invalidType.
    return applyRules(kAnswers, {token, role, infos.of(role)}, node, invalidType);
  });
}

Status osr_formatWritePinConfig(TOKEN_CONTEXT& token, ROLES role, ATT_TEMPLATE& attributes) {
  return TraceScope(kFeatureModule).run([&] {
    TRY(osr_ensureLoginRole(token, ROLES_PIN_ADMIN, Ensure::kLogin));
    ROLES_INFO infos;
    TRY(osr_getPinInfo(token, infos));
    RoleConfig edit{token, role, infos.of(role)};
    // A failure here returns before anything is stored, so the template takes effect as a whole or
    // not at all.
    TRY(applyTemplate(kFixed, kChanges, edit, attributes));
    return edit.changed ? osr_setPinInfo(token, infos) : kOk;
  });
}

}  // namespace vornik
