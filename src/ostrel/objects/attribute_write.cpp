/*
 * Judges a template node against a value, a range or a role's user type, and traces both sides
 * when they do not agree.
 */
#include "ostrel/objects/attribute_write.h"

#include "ostrel/roles/role_ids.h"

namespace vornik {
namespace {

// Returns the status it was given, so that a check can trace and refuse in one expression.
Status refuse(const ATT_NODE& node, TracedValue against, Status status) {
  kTrace.hex(against.name, against.value).record("a", node, attTracePrinter).message("Check policy ");
  return status;
}

}  // namespace

Status checkValue(const ATT_NODE& node, TracedValue expected) {
  return attGetULong(node) == expected.value ? kOk : refuse(node, expected, CKR_ATTRIBUTE_VALUE_INVALID);
}

Status checkRange(const ATT_NODE& node, TracedValue lowest, TracedValue highest) {
  const uint32_t value = attGetULong(node);
  if (value >= lowest.value && value <= highest.value) return kOk;
  // Both ends belong to the range. refuse traces a single value, so the lower end is traced here.
  kTrace.hex(lowest.name, lowest.value);
  return refuse(node, highest, CKR_ATTRIBUTE_VALUE_INVALID);
}

Status checkRoleId(const ATT_NODE& node, ROLES role) {
  return attGetULong(node) == osr_roleToUserType(role) ? kOk : refuse(node, {"role", role}, CKR_TEMPLATE_INCONSISTENT);
}

void traceUpdate(const char* name, uint32_t oldValue, const ATT_NODE& node) {
  kTrace.dec(name, oldValue).record("a", node, attTracePrinter).message("Update policy");
}

}  // namespace vornik
