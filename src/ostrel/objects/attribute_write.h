// The steps that the writes of feature objects share. Each check gives the status for the node that it judges.
#pragma once

#include "ostrel/objects/attribute_table.h"
#include "pkcs11/object/template.h"

namespace vornik {

// A value that a node is held against, and its name in the trace.
struct TracedValue {
  const char* name;
  uint32_t value;
};

// An attribute that a template may repeat but not change.
struct FixedAttribute {
  uint32_t type;
  TracedValue expected;
};

inline constexpr TracedValue kFeatureClass{"(0x00000005)", CKO_HW_FEATURE};
inline constexpr TracedValue kZero{"(0)", 0};
inline constexpr TracedValue kOne{"(1)", 1};

// CKR_ATTRIBUTE_VALUE_INVALID.
Status checkValue(const ATT_NODE& node, TracedValue expected);
Status checkRange(const ATT_NODE& node, TracedValue lowest, TracedValue highest);
// CKR_TEMPLATE_INCONSISTENT unless the node holds the role's user type.
Status checkRoleId(const ATT_NODE& node, ROLES role);

void traceUpdate(const char* name, uint32_t oldValue, const ATT_NODE& node);

// Gives `field` the node's value, and sets `changed` when that is a new one.
template <class Field>
Status updateField(const char* name, Field& field, const ATT_NODE& node, bool& changed) {
  const auto value = static_cast<Field>(attGetULong(node));
  if (value == field) return kOk;
  traceUpdate(name, static_cast<uint32_t>(field), node);
  field = value;
  changed = true;
  return kOk;
}

template <class Edit>
Status ignoreUnsupported(Edit /*edit*/, ATT_NODE& node) {
  kTrace.record("a", node, attTracePrinter).message("Attribute not supported by OSR engine");
  return kOk;
}

// Takes every node that is not defaulted, even after one was refused. Gives CKR_ATTRIBUTE_TYPE_INVALID when a type is
// in neither table, and CKR_ATTRIBUTE_VALUE_INVALID when any other node was refused.
template <class Edit, size_t N>
Status applyTemplate(std::span<const FixedAttribute> fixed, const AttributeRule<Edit> (&rules)[N],
                     std::type_identity_t<Edit> edit, ATT_TEMPLATE& attributes) {
  Status result = kOk;
  for (ATT_NODE& node : attributes) {
    if (node.defaulted) continue;
    const FixedAttribute* const row = findRow(fixed, node.type, &FixedAttribute::type);
    const Status rv = row ? checkValue(node, row->expected)
                          : applyRules(rules, edit, node, [](Edit, ATT_NODE&) { return CKR_ATTRIBUTE_TYPE_INVALID; });
    if (rv == kOk) continue;
    node.status = rv;
    if (result != CKR_ATTRIBUTE_TYPE_INVALID) {
      result = rv == CKR_ATTRIBUTE_TYPE_INVALID ? rv : CKR_ATTRIBUTE_VALUE_INVALID;
    }
  }
  return result;
}

}  // namespace vornik
