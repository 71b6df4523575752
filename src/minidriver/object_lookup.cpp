#include "minidriver/object_lookup.h"

#include "minidriver/bracket.h"
#include "minidriver/certificate_hook.h"
#include "minidriver/login.h"
#include "tool/host/process.h"

namespace vornik {
namespace {

// The handle comes from the container's record, so there is nothing to search for. A search would read the public key
// of every container.
PKCS_OBJECT* cmFindKeyObject(PkcsToken& token, EngineHandle handle) {
  PKCS_OBJECT* const known = obFindByEngineHandle(token, handle);
  return known ? known : obCreate(token, handle);
}

Status cmFindCertObject(PkcsToken& token, EngineHandle handle, PKCS_OBJECT*& certificate) {
  ValueList certificates;
  TRY(cmListCertObjects(token, certificates));
  for (const LIST_VALUE_NODE& node : certificates) {
    PKCS_OBJECT* const object = obFindByHandle(token, node.value);
    if (!object || object->engineHandle != handle) continue;
    certificate = object;
    return kOk;
  }
  return kErrNotFound;
}

}  // namespace

Status cmPkiGetKeyEx(PkcsToken& token, uint8_t index, bool signature, PKCS_OBJECT*& key, PinId* pinId) {
  TRY(cmRequireEngine(token, "cmPkiGetKeyEx - Invalid cardmdEngine"));
  EngineHandle handle = 0;
  TRY(missingAsNoKey(token.cardmdEngine->getKeyHandle(token, index, signature, handle, pinId)));
  PKCS_OBJECT* const object = cmFindKeyObject(token, handle);
  if (!object) return CKR_HOST_MEMORY;
  key = object;
  return kOk;
}

Status cmGetKeyForUse(PkcsToken& token, uint8_t index, bool signature, PKCS_OBJECT*& key) {
  PinId pinId = 0;
  TRY(cmPkiGetKeyEx(token, index, signature, key, &pinId));
  if (cmIsCmckProcess()) TRY(requireUser(token));
  return cmRoleAuthenticated(token, pinId) ? kOk : kScardSecurityViolation;
}

Status cmPkiGetCert(PkcsToken& token, uint8_t index, bool signature, PKCS_OBJECT*& certificate) {
  TRY(cmRequireEngine(token, "cmPkiGetCert - Invalid cardmdEngine"));
  EngineHandle handle = 0;
  TRY(token.cardmdEngine->getCertHandle(token, index, signature, handle));
  return cmFindCertObject(token, handle, certificate);
}

Status cmDestroyObject(PKCS_OBJECT& object) {
  TRY(object.token.engine->destroyObject(object.token, object.engineHandle));
  obFree(object);
  return kOk;
}

Status cmDeleteContainerKey(PkcsToken& token, uint8_t index, bool signature) {
  PKCS_OBJECT* key = nullptr;
  const Status rv = cmPkiGetKey(token, index, signature, key);
  if (rv == kScardNoKeyContainer) return kOk;
  TRY(rv);
  return cmDestroyObject(*key);
}

}  // namespace vornik
