/*
 * Answers and writes the feature object that names the token's default key container. On a read,
 * four attributes lead to the same container name. On a write only VKCKA_CAPI_DEFAULT_KC moves the
 * default, and other nodes are merely checked. A refused node is reported in its own status, while
 * the write as a whole still gives kOk.
 */
#include "ostrel/objects/attribute_write.h"
#include "ostrel/objects/damage.h"
#include "ostrel/objects/default_container.h"
#include "ostrel/objects/features.h"
#include "ostrel/objects/key_facts.h"
#include "ostrel/objects/object_trace.h"
#include "ostrel/roles/login_handlers.h"

namespace vornik {
namespace {

// Without a default container no name is written to the node, and that alone is not an error.
Status answerDefaultContainer(TOKEN_CONTEXT& token, ATT_NODE& node) {
  std::optional<size_t> index;
  Status rv = osr_getDefaultContainer(token, index);
  if (rv == kOk && index) rv = osr_getContainerNameFull(token, *index, node);
  if (rv != kOk) kTrace.hex("rv", rv);
  // The map may mark a container that has no key.
  return allowDamage(token, allowStatus(CKR_FUNCTION_FAILED, rv));
}

constexpr AttributeRule<TOKEN_CONTEXT&> kAnswers[] = {
    {CKA_CLASS, CKO_HW_FEATURE},
    {CKA_HW_FEATURE_TYPE, VKCKH_CAPI},
    {CKA_PRIVATE, false},
    {CKA_MODIFIABLE, true},
    {VKCKA_CAPI_DEFAULT_KC, answerDefaultContainer},
    {VKCKA_CAPI_ENROLL_KC, answerDefaultContainer},
    {VKCKA_CAPI_AUX_KC, answerDefaultContainer},
    {VKCKA_CNG_DEFAULT_KC, answerDefaultContainer},
};

constexpr FixedAttribute kFixed[] = {
    {CKA_CLASS, kFeatureClass},
    {CKA_HW_FEATURE_TYPE, {"(0x80005008)", VKCKH_CAPI}},
    {CKA_PRIVATE, kZero},
    {CKA_MODIFIABLE, kOne},
};

// They follow the default container, and cannot be set apart from it.
constexpr uint32_t kIgnored[] = {VKCKA_CAPI_ENROLL_KC, VKCKA_CAPI_AUX_KC, VKCKA_CNG_DEFAULT_KC};

// CKA_PRIVATE passes with 0 and gives CKR_ATTRIBUTE_VALUE_INVALID with 1. The types in kIgnored
// pass with any value and change nothing.
Status checkOtherNode(const ATT_NODE& node) {
  if (const auto* const row = findRow(kFixed, node.type, &FixedAttribute::type)) return checkValue(node, row->expected);
  return contains(kIgnored, node.type) ? kOk : CKR_ATTRIBUTE_TYPE_INVALID;
}

}  // namespace

Status osr_formatReadCapiAttr(TOKEN_CONTEXT& token, ATT_NODE& node) {
  return traceAnswer(TraceScope(kFeatureModule), node, [&] { return applyRules(kAnswers, token, node, invalidType); });
}

Status osr_formatWriteCapi(TOKEN_CONTEXT& token, ATT_TEMPLATE& attributes) {
  const TraceScope trace(kFeatureModule);
  return trace.run([&] {
    for (ATT_NODE& node : attributes) {
      if (node.type != VKCKA_CAPI_DEFAULT_KC) {
        node.status = checkOtherNode(node);
        continue;
      }
      std::optional<size_t> index;
      TRY(osr_findContainerFull(token, asText(node.value()), index));
      if (!index) {
        node.status = CKR_ATTRIBUTE_VALUE_INVALID;
        trace.hex("rv", node.status);
        // Later nodes are not looked at, but a default set by an earlier one stays.
        break;
      }
      // Comes after the search, so an unknown container is refused without a login.
      TRY(osr_ensureUserLogin(token));
      TRY(osr_setDefaultContainer(token, *index, true));
    }
    return kOk;
  });
}

}  // namespace vornik
