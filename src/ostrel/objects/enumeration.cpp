#include "ostrel/objects/enumeration.h"

#include "ostrel/engine/configuration.h"
#include "ostrel/objects/handles.h"
#include "ostrel/objects/listings.h"
#include "ostrel/objects/object_trace.h"
#include "ostrel/roles/change_handlers.h"
#include "ostrel/roles/links.h"
#include "ostrel/roles/login_handlers.h"
#include "pkcs11/token/core.h"
#include "property/property.h"

namespace vornik {
namespace {

constexpr uint32_t kAny = CK_UNAVAILABLE_INFORMATION;

bool isMultiSlot(TOKEN_CONTEXT& token) {
  if (!token.osr.isStaticProfile || pkcsGetProvider() != kProviderMinidriver) return false;
  if (vkPropGetIntValue(kPropMultiSlotSupport) == 0) return false;
  CcLinkStatus status = kCcUnlinked;
  return osr_pinLinkGetCCStatus(token, status) != kOk || status == kCcUnlinked;
}

Status listPerRole(TOKEN_CONTEXT& token, OBJ_TYPES type, ValueList& found) {
  for (size_t index = 0; index < osr_getRoleCount(token); ++index) {
    TRY(listPushValue(found, makeHandle(type, kSpecNone, index)));
  }
  return kOk;
}

Status osr_listPinConfigObjects(TOKEN_CONTEXT& token, ValueList& found) {
  return listPerRole(token, kObjPinConfig, found);
}

Status osr_listPinPolicyObjects(TOKEN_CONTEXT& token, ValueList& found) {
  return listPerRole(token, kObjPinPolicy, found);
}

Status listFeatures(TOKEN_CONTEXT& token, uint32_t feature, ValueList& found) {
  switch (feature) {
    case VKCKH_TOKEN_INFO: return listPushValue(found, kTokenInfoHandle);
    case VKCKH_CACHE: return listPushValue(found, kCacheHandle);
    case VKCKH_CAPI: return listPushValue(found, kCapiHandle);
    case VKCKH_PIN_POLICY: return osr_listPinPolicyObjects(token, found);
    case VKCKH_PIN_CONFIG: return osr_listPinConfigObjects(token, found);
    case VKCKH_PBA: return osr_checkUnlockAvailable(token) ? listPushValue(found, kUnlockHandle) : kOk;
    case VKCKH_KEY_CONTAINERS:
      return osr_hasKeyContainerConfig(token) ? listPushValue(found, kKeyContainersHandle) : kOk;
    default: return kOk;
  }
}

struct KeyClass {
  OBJ_TYPES type;
  uint32_t objectClass;
  uint32_t keyType;
};

constexpr KeyClass kKeyClasses[] = {
    {kObjRsaPublicKey, CKO_PUBLIC_KEY, CKK_RSA},
    {kObjEcPublicKey, CKO_PUBLIC_KEY, CKK_EC},
    {kObjRsaPrivateKey, CKO_PRIVATE_KEY, CKK_RSA},
    {kObjEcPrivateKey, CKO_PRIVATE_KEY, CKK_EC},
};

bool isWanted(const TOKEN_CONTEXT& token, const KeyClass& keys, uint32_t objectClass, uint32_t keyType) {
  if (objectClass == kAny) return true;
  if (keys.keyType == CKK_EC && token.osr.isNet) return false;
  return objectClass == keys.objectClass && (keyType == kAny || keyType == keys.keyType);
}

Status listStoredObjects(TOKEN_CONTEXT& token, const ATT_TEMPLATE& search, uint32_t objectClass, uint32_t keyType,
                         ValueList& found) {
  TRY(osr_checkValidFormatInternal(token));
  const bool multiSlot = isMultiSlot(token);
  if (objectClass == kAny || objectClass == CKO_CERTIFICATE) {
    TRY(osr_formatListCertificates(token, search, multiSlot, found));
  }
  for (const KeyClass& keys : kKeyClasses) {
    if (!isWanted(token, keys, objectClass, keyType)) continue;
    TRY(osr_formatListContainers(token, search, keys.type, multiSlot, found));
  }
  return kOk;
}

}  // namespace

Status osr_formatFindObjects(TOKEN_CONTEXT& token, const ATT_TEMPLATE& search, ValueList& found) {
  const uint32_t objectClass = tmplGetULong(search, CKA_CLASS, kAny);
  const uint32_t keyType = tmplGetULong(search, CKA_KEY_TYPE, kAny);
  const uint32_t feature = tmplGetULong(search, CKA_HW_FEATURE_TYPE, kAny);
  const TraceScope trace(kFormatModule);
  trace.hex("clazz", objectClass).hex("keyType", keyType).hex("feature", feature).dec("provider", pkcsGetProvider());
  return trace.run([&] {
    switch (objectClass) {
      case CKO_HW_FEATURE: return listFeatures(token, feature, found);
      case kAny:
      case CKO_CERTIFICATE:
      case CKO_PUBLIC_KEY:
      case CKO_PRIVATE_KEY:
        // No object belongs to a role that does not exist.
        return allowStatus(CKR_TEMPLATE_INCONSISTENT, listStoredObjects(token, search, objectClass, keyType, found));
      default: return kOk;
    }
  });
}

}  // namespace vornik
