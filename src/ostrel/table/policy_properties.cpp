// A role's PIN policy as the caller sees it, and the judging of a PIN by it. The policy's bytes pass between caller and
// card as they are, only in another order.

#include <optional>

#include "ostrel/channel/send.h"
#include "ostrel/engine/configuration.h"
#include "ostrel/net/net_card.h"
#include "ostrel/roles/pin_check.h"
#include "ostrel/roles/pin_info.h"
#include "ostrel/roles/pin_info_data.h"
#include "ostrel/roles/pin_policy.h"
#include "ostrel/roles/retries.h"
#include "ostrel/table/property_tables.h"
#include "ostrel/table/role_handlers.h"
#include "tool/base/table.h"
#include "tool/host/process.h"

namespace vornik {
namespace {

// In the caller's order, which is also a .NET card's.
enum Rule : uint8_t {
  kMaxTry,
  kMinLen,
  kMaxLen,
  kCharset,
  kComplexity1,
  kComplexity2,
  kIsAdjacentAllowed,
  kHistoryNb,
  kIsUnblock,
  kIsSSO,
  kOneOfEachCharset,
  kMandatoryCharset,
  kMaxSequence,
  kMaxAdjacent,
};
using Rules = ByteArray<kPolicyRecordSize>;

constexpr Rule kFileOrder[] = {kMaxTry,
                               kMinLen,
                               kMaxLen,
                               kCharset,
                               kOneOfEachCharset,
                               kMandatoryCharset,
                               kComplexity1,
                               kComplexity2,
                               kIsAdjacentAllowed,
                               kMaxSequence,
                               kMaxAdjacent,
                               kHistoryNb,
                               kIsUnblock,
                               kIsSSO};
constexpr Rule kBlockOrder[] = {kMaxTry,
                                kMinLen,
                                kMaxLen,
                                kCharset,
                                kOneOfEachCharset,
                                kMandatoryCharset,
                                kComplexity1,
                                kComplexity2,
                                kIsAdjacentAllowed,
                                kHistoryNb,
                                kIsUnblock,
                                kMaxSequence,
                                kMaxAdjacent,
                                kIsSSO};
constexpr Rule kBooleanRules[] = {kOneOfEachCharset, kIsAdjacentAllowed, kIsUnblock, kIsSSO};

// What follows the rules in the block and stays as it is. The must-change flag is among it.
constexpr size_t kKeptBlockBytes = 3;

// On an MD card, the days for which a PIN is valid follow the rules.
using MdPolicyValue = ByteArray<kPolicyRecordSize + sizeof(uint16_t)>;

MutableBytes recordOf(PolicyFile& file, ROLES role) {
  return MutableBytes(file).subspan(osr_roleToIndex(role) * kPolicyRecordSize, kPolicyRecordSize);
}

// Nothing for a card that has no such file, or does not show it.
Status readPeriods(TOKEN_CONTEXT& token, std::optional<PROPERTY_FILE>& properties) {
  PROPERTY_FILE file;
  const Status rv = osr_getPropertyEx(token, file);
  if (rv == kOk) properties = file;
  return rv == kErrNotFound || rv == kErrEndOfData ? kOk : osr_allowRefusal(token, rv);
}

Status getMdPolicy(TOKEN_CONTEXT& token, ROLES role, PropertyOut out) {
  PolicyFile file{};
  std::optional<PROPERTY_FILE> properties;
  TRY(readPolicyFile(token, file));
  TRY(readPeriods(token, properties));

  Rules rules{};
  ByteReader in(recordOf(file, role));
  for (const Rule rule : kFileOrder) rules[rule] = in.u8();
  if (!knowsSingleSignOn(token.osr) || cmIsCmckProcess()) rules[kIsSSO] = FALSE;

  MdPolicyValue value{};
  ByteWriter(value).bytes(rules).u16be(properties ? properties->periods[osr_roleToIndex(role)].days : 0);
  return osr_md_copyOut(value, out);
}

// The copy that a plus card enforces.
Status storeInBlock(TOKEN_CONTEXT& token, ROLES role, const Rules& rules) {
  ROLE_INFO info;
  StoredPolicyBlock block{};
  TRY(osrmd_getPinInfo1(token, role, info));
  TRY(osr_getPinInfoBuf(token, role, block));

  ByteWriter out(block);
  for (const Rule rule : kBlockOrder) {
    const uint8_t asBoolean = rules[rule] == TRUE ? kCardTrue : kCardFalse;
    out.u8(contains(kBooleanRules, rule) ? asBoolean : rules[rule]);
  }
  out.reserve(kKeptBlockBytes);
  out.u8(info.initialized).u8(info.unblock_roles).u8(info.cache_type);
  forgetRetries(token, role);
  return osr_setPinInfoDataBuf(token, role, block);
}

Status storeInFile(TOKEN_CONTEXT& token, ROLES role, const Rules& rules, PolicyFile& file) {
  ByteWriter out(recordOf(file, role));
  for (const Rule rule : kFileOrder) out.u8(rules[rule]);
  return writePolicyFile(token, file);
}

Status storePeriod(TOKEN_CONTEXT& token, ROLES role, uint16_t days) {
  std::optional<PROPERTY_FILE> properties;
  TRY(readPeriods(token, properties));
  if (!properties) return kOk;
  properties->periods[osr_roleToIndex(role)].days = days;
  return osr_setPropertyEx(token, *properties);
}

Status setMdPolicy(TOKEN_CONTEXT& token, ROLES role, ByteView data) {
  ByteReader in(data, kScardInvalidParameter);
  const Rules rules = in.array<kPolicyRecordSize>();
  const uint16_t days = in.u16be();
  TRY(in.status());

  PolicyFile file{};
  TRY(readPolicyFile(token, file));
  if (token.osr.isPlusCard && !token.osr.isStaticProfile) TRY(storeInBlock(token, role, rules));
  TRY(storeInFile(token, role, rules, file));
  return storePeriod(token, role, days);
}

Status osr_getProperty_CP_CARD_PIN_POLICY(TOKEN_CONTEXT& token, PinId pinId, PropertyOut out) {
  ROLES role = ROLES_NONE;
  TRY(osr_md_pinIdToRole(pinId, role));
  if (!token.osr.isNet) return getMdPolicy(token, role, out);
  Rules rules{};
  TRY(osrnet_getCardProperty(token, kNetPropPinPolicy, role, Caching::kOn, rules));
  return osr_md_copyOut(rules, out);
}

Status osr_setProperty_CP_CARD_PIN_POLICY(TOKEN_CONTEXT& token, PinId pinId, ByteView data) {
  ROLES role = ROLES_NONE;
  TRY(osr_md_pinIdToRole(pinId, role));
  if (!token.osr.isNet) return setMdPolicy(token, role, data);
  Rules rules{};
  TRY(readValue(data, rules));
  forgetRetries(token, role);
  return osrnet_setCardProperty(token, kNetPropPinPolicy, role, rules);
}

// The answers of CP_CARD_PIN_CHECK, in order of precedence.
struct Verdict {
  uint32_t brokenRules;
  Status status;
};

constexpr Verdict kVerdicts[] = {
    {VKCKF_PIN_MIN_LEN, kVerdictTooShort},
    {VKCKF_PIN_MAX_LEN, kVerdictTooLong},
    {VKCKF_PIN_FORBIDDEN_NUMBERS | VKCKF_PIN_FORBIDDEN_UPPER_CASE | VKCKF_PIN_FORBIDDEN_LOWER_CASE |
         VKCKF_PIN_FORBIDDEN_NON_ALPHANUMERIC | VKCKF_PIN_FORBIDDEN_NONASCII,
     kVerdictForbiddenCharacter},
    {VKCKF_PIN_ENFORCE_NUMBERS | VKCKF_PIN_ENFORCE_UPPER_CASE | VKCKF_PIN_ENFORCE_LOWER_CASE |
         VKCKF_PIN_ENFORCE_NON_ALPHANUMERIC | VKCKF_PIN_ENFORCE_NONASCII | kPinRuleEnforceLetters,
     kVerdictMissingCharacter},
    {kPinRuleComplexity1, kVerdictComplexity1},
    {kPinRuleComplexity2, kVerdictComplexity2},
    {VKCKF_PIN_MAX_REPEATED, kVerdictRepeated},
    {kPinRuleMaxSequence, kVerdictSequence},
    {kPinRuleMaxAdjacent, kVerdictAdjacent},
};

Status osr_setProperty_CP_CARD_PIN_CHECK(TOKEN_CONTEXT& token, PinId pinId, ByteView pin) {
  ROLES role = ROLES_NONE;
  PIN_POLICY policy;
  TRY(osr_md_pinIdToRole(pinId, role));
  TRY(osr_getPinPolicy(token, role, policy));
  const uint32_t broken = osr_checkPP(policy, pin);
  for (const Verdict& verdict : kVerdicts) {
    if ((broken & verdict.brokenRules) != 0) return verdict.status;
  }
  return kOk;
}

constexpr CardProperty kTable[] = {
    {CP_CARD_PIN_POLICY, osr_getProperty_CP_CARD_PIN_POLICY, osr_setProperty_CP_CARD_PIN_POLICY},
    {CP_CARD_PIN_CHECK, nullptr, osr_setProperty_CP_CARD_PIN_CHECK},
};

}  // namespace

constinit const PropertyTable kPolicyProperties = kTable;

}  // namespace vornik
