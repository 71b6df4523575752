// Which attributes each class of object has, requires, forbids and defaults.
#pragma once

#include <span>

#include "pkcs11/object/template.h"

namespace vornik {

// The flags of a CLASS_ATTR.
inline constexpr uint32_t kAttRequiredToCreate = 0x1;
inline constexpr uint32_t kAttForbiddenToCreate = 0x2;
inline constexpr uint32_t kAttRequiredToGenerate = 0x4;
inline constexpr uint32_t kAttForbiddenToGenerate = 0x8;
inline constexpr uint32_t kAttSensitive = 0x80;
inline constexpr uint32_t kAttModifiable = 0x100;
inline constexpr uint32_t kAttDefaultTrue = 0x10000000;
inline constexpr uint32_t kAttDerived = 0x20000000;  // computed on every read
inline constexpr uint32_t kAttNoDefault = 0x80000000;

struct CLASS_ATTR {
  uint32_t type;
  uint32_t flags;
};

struct OBJECT_CLASS_INFO {
  uint32_t objectClass;
  uint32_t subtypeAttribute;  // 0 for a class without subtypes
  uint32_t subtype;
  std::span<const CLASS_ATTR> attributes;
};

// 0 for a class that has no subtypes, or is unknown.
uint32_t classGetSubtypeAttr(uint32_t objectClass);
// Both give null when there is none.
const OBJECT_CLASS_INFO* classFind(uint32_t objectClass, uint32_t subtype);
const CLASS_ATTR* classAttrFind(const OBJECT_CLASS_INFO& row, uint32_t type);

// Checks the explicit nodes and adds a default for every attribute that is missing. `required` and `forbidden` are the
// flags of creation or of generation. Fails with CKR_ATTRIBUTE_TYPE_INVALID, CKR_TEMPLATE_INCONSISTENT or
// CKR_TEMPLATE_INCOMPLETE.
Status tmplValidate(ATT_TEMPLATE& attributes, const OBJECT_CLASS_INFO& row, uint32_t required, uint32_t forbidden);
// tmplValidate by class and subtype. A private key becomes private unless the template insists otherwise.
Status tmplCheckClass(ATT_TEMPLATE& attributes, uint32_t objectClass, uint32_t subtype, uint32_t required,
                      uint32_t forbidden);

// Keeps a copy of `node` in `cache`, unless its value is secret or may change.
void tmplCacheAttribute(const OBJECT_CLASS_INFO& row, ATT_TEMPLATE& cache, const ATT_NODE& node);

}  // namespace vornik
