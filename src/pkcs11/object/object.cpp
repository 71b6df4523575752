#include "pkcs11/object/object.h"

#include "pkcs11/object/handle.h"
#include "pkcs11/token/token.h"

namespace vornik {

PKCS_OBJECT::~PKCS_OBJECT() { pkcsHandleFree(handle); }

PKCS_OBJECT* obCreate(PkcsToken& token, uint32_t engineHandle) {
  auto object = makeOwned<PKCS_OBJECT>(token, engineHandle);
  if (!object) return nullptr;
  object->handle = pkcsHandleNew();
  return object->handle != 0 ? &token.objects.pushFront(std::move(object)) : nullptr;
}

void obFree(PKCS_OBJECT& object) { object.token.objects.remove(object); }

PKCS_OBJECT* obFindByHandle(PkcsToken& token, uint32_t handle) {
  return token.objects.find([&](const PKCS_OBJECT& object) { return object.handle == handle; });
}

PKCS_OBJECT* obFindByEngineHandle(PkcsToken& token, uint32_t engineHandle) {
  return token.objects.find([&](const PKCS_OBJECT& object) { return object.engineHandle == engineHandle; });
}

PKCS_OBJECT* obFindByFeatureType(PkcsToken& token, uint32_t featureType, bool forAdmin) {
  return token.objects.find([&](const PKCS_OBJECT& object) {
    return object.featureType == featureType && obIsAdminProxy(object) == forAdmin;
  });
}

PKCS_OBJECT* obCreateProxy(PkcsToken& token, uint32_t featureType, bool forAdmin) {
  PKCS_OBJECT* const proxy = obCreate(token, 0);
  if (!proxy) return nullptr;
  proxy->featureType = featureType;
  if (forAdmin && tmplAddULong(proxy->attributes, VKCKA_PIN_ROLE_ID, CKU_SO) != kOk) {
    obFree(*proxy);
    return nullptr;
  }
  return proxy;
}

bool obIsAdminProxy(const PKCS_OBJECT& object) {
  return object.featureType != 0 && tmplGetULong(object.attributes, VKCKA_PIN_ROLE_ID, CKU_USER) == CKU_SO;
}

}  // namespace vornik
