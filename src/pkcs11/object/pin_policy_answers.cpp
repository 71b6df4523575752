#include "pkcs11/object/class_answers.h"
#include "property/property.h"
#include "tool/base/table.h"

namespace vornik {
namespace {

constexpr uint32_t kFallbackMaxLength = 16;
constexpr uint32_t kLowMixLevel = 2;
constexpr uint32_t kFullMixLevel = 3;

constexpr ULongAttribute kFixedAnswers[] = {
    {CKA_CLASS, CKO_HW_FEATURE}, {CKA_MODIFIABLE, false}, {CKA_HW_FEATURE_TYPE, VKCKH_PIN_POLICY},
    {VKCKA_PIN_POLICY_TYPE, 1},  {VKCKA_PIN_PROXY, true}, {VKCKA_OWNER, CK_UNAVAILABLE_INFORMATION},
};

struct PolicySetting {
  uint32_t type;
  const char* setting;
  uint32_t forAdmin = 0;  // whose policy does not follow the settings
};

constexpr PolicySetting kSettings[] = {
    {VKCKA_PIN_MIN_LEN, kPropPqMinLen, 8},
    {VKCKA_PIN_MIX_CHARS, kPropPqMixChars, true},
    {VKCKA_PIN_MIX_LEVEL, kPropPqMixLevel, kFullMixLevel},
    {VKCKA_PIN_MAX_AGE, kPropPqMaxAge},
    {VKCKA_PIN_MIN_AGE, kPropPqMinAge},
    {VKCKA_PIN_WARN_PERIOD, kPropPqWarnPeriod},
    {VKCKA_PIN_HISTORY_SIZE, kPropPqHistorySize},
    {VKCKA_PIN_MAX_REPEATED, kPropPqMaxRepeated},
    {VKCKA_PIN_NUMBERS, kPropPqNumbers},
    {VKCKA_PIN_UPPER_CASE, kPropPqUpperCase},
    {VKCKA_PIN_LOWER_CASE, kPropPqLowerCase},
    {VKCKA_PIN_SPECIAL, kPropPqSpecial},
    {VKCKA_PIN_MAX_LEN, kPropPqMaxLen},
    {VKCKA_PIN_SO_MAX_AGE, kPropPqAdminMaxAge},
};

uint32_t readSetting(const char* name) { return static_cast<uint32_t>(vkPropGetIntValue(name)); }

std::optional<uint32_t> localAnswer(uint32_t type, bool admin) {
  if (type == VKCKA_PIN_ROLE_ID) return admin ? CKU_SO : CKU_USER;
  if (const auto* fixed = findRow(kFixedAnswers, type, &ULongAttribute::type)) return fixed->value;

  const auto* row = findRow(kSettings, type, &PolicySetting::type);
  if (!row) return std::nullopt;
  if (admin) return row->forAdmin;
  const uint32_t value = readSetting(row->setting);
  return type == VKCKA_PIN_MIN_LEN ? std::max(value, kShortestPin) : value;
}

// What a card says for any role but the administrator, brought within what the checks expect.
uint32_t corrected(uint32_t type, uint32_t value) {
  switch (type) {
    case VKCKA_PIN_MIN_LEN: return std::max(value, kShortestPin);
    case VKCKA_PIN_MIX_LEVEL: return value == kLowMixLevel ? kLowMixLevel : kFullMixLevel;
    case VKCKA_PIN_ROLE_ID: return value == kAllUsers ? CKU_USER : value;
    case VKCKA_PIN_MAX_LEN:
      if (value == 0) value = readSetting(kPropPqMaxLen);
      return value != 0 ? value : kFallbackMaxLength;
    default: return value;
  }
}

Status readCardPolicy(PKCS_OBJECT& object, ATT_TEMPLATE& attributes) {
  TRY(obReadAttributes(object, attributes));
  if (tmplGetULong(attributes, VKCKA_PIN_ROLE_ID) == CKU_SO) return kOk;
  for (ATT_NODE& node : attributes) {
    if (node.value().size() == sizeof(uint32_t)) attReturnULong(node, corrected(node.type, attGetULong(node)));
  }
  return kOk;
}

}  // namespace

void obAnswerPinPolicyFromSettings(const PKCS_OBJECT& object, ATT_TEMPLATE& attributes) {
  for (ATT_NODE& node : attributes) {
    if (node.answered) continue;
    if (const auto value = localAnswer(node.type, obIsAdminProxy(object))) {
      attReturnULong(node, *value);
    } else {
      attSetStatus(node, CKR_ATTRIBUTE_TYPE_INVALID);
    }
  }
}

Status obReadPinPolicy(PKCS_OBJECT& object, ATT_TEMPLATE& attributes) {
  if (object.featureType != 0) return obReadAttributes(object, attributes);
  if (tmplFind(attributes, VKCKA_PIN_ROLE_ID)) return readCardPolicy(object, attributes);
  ATT_NODE role(VKCKA_PIN_ROLE_ID);
  const LentNode lent(attributes, role);
  return readCardPolicy(object, attributes);
}

}  // namespace vornik
