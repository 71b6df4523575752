#include "pkcs11/object/object_class.h"

#include "tool/base/table.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

// Such types travel only inside the library, and get no default.
bool isInternalType(uint32_t type) { return type >> 16 == 0xFFFF; }

bool isSubtypeAttribute(const OBJECT_CLASS_INFO& row, uint32_t type) {
  return row.subtypeAttribute != 0 && type == row.subtypeAttribute;
}

Status checkGiven(const ATT_NODE& node, const OBJECT_CLASS_INFO& row, uint32_t forbidden) {
  const CLASS_ATTR* const entry = classAttrFind(row, node.type);
  if (!entry) {
    kTrace.hex("type", node.type).message("Invalid attribute type");
    return CKR_ATTRIBUTE_TYPE_INVALID;
  }
  const uint32_t value = attGetULong(node);
  if (entry->flags & forbidden) {
    kTrace.hex("type", node.type).message("Can't set attribute");
  } else if (node.type == CKA_CLASS && value != row.objectClass) {
    kTrace.hex("x", value).message("Invalid CKA_CLASS");
  } else if (isSubtypeAttribute(row, node.type) && value != row.subtype) {
    kTrace.hex("type", node.type).hex("x", value).message("Invalid attribute");
  } else {
    return kOk;
  }
  return CKR_TEMPLATE_INCONSISTENT;
}

Status addDefault(ATT_TEMPLATE& attributes, const OBJECT_CLASS_INFO& row, const CLASS_ATTR& entry, uint32_t required) {
  if (entry.type == CKA_CLASS) return tmplAddULong(attributes, entry.type, row.objectClass);
  if (isSubtypeAttribute(row, entry.type)) return tmplAddULong(attributes, entry.type, row.subtype);
  if (entry.flags & required) {
    kTrace.hex("type", entry.type).message("Missing attribute");
    return CKR_TEMPLATE_INCOMPLETE;
  }
  return entry.flags & kAttDefaultTrue ? tmplAddULong(attributes, entry.type, true) : tmplAdd(attributes, entry.type);
}

}  // namespace

const CLASS_ATTR* classAttrFind(const OBJECT_CLASS_INFO& row, uint32_t type) {
  return findRow(row.attributes, type, &CLASS_ATTR::type);
}

Status tmplValidate(ATT_TEMPLATE& attributes, const OBJECT_CLASS_INFO& row, uint32_t required, uint32_t forbidden) {
  for (const ATT_NODE& node : attributes) {
    if (!node.defaulted) TRY(checkGiven(node, row, forbidden));
  }
  for (const CLASS_ATTR& entry : row.attributes) {
    if ((entry.flags & kAttNoDefault) || isInternalType(entry.type) || tmplFind(attributes, entry.type)) continue;
    TRY(addDefault(attributes, row, entry, required));
  }
  return kOk;
}

Status tmplCheckClass(ATT_TEMPLATE& attributes, uint32_t objectClass, uint32_t subtype, uint32_t required,
                      uint32_t forbidden) {
  const OBJECT_CLASS_INFO* const row = classFind(objectClass, subtype);
  if (!row) return CKR_TEMPLATE_INCONSISTENT;
  TRY(tmplValidate(attributes, *row, required, forbidden));
  if (objectClass == CKO_PRIVATE_KEY && tmplIsPrivateDefaulted(attributes)) tmplSetULong(attributes, CKA_PRIVATE, true);
  return kOk;
}

void tmplCacheAttribute(const OBJECT_CLASS_INFO& row, ATT_TEMPLATE& cache, const ATT_NODE& node) {
  if (row.objectClass == CKO_HW_FEATURE || tmplFind(cache, node.type)) return;
  const CLASS_ATTR* const entry = classAttrFind(row, node.type);
  if (!entry || (entry->flags & (kAttDerived | kAttModifiable | kAttSensitive))) return;
  ignoreStatus(tmplAddBytes(cache, node.type, node.value()));
}

}  // namespace vornik
