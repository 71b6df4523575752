/*
 * Checks whether an operation may go ahead and then hands it to the code for the kind of object
 * concerned. Creation picks that code by the class and key type in the template, deletion by the
 * type held in the handle. For both, the state of the card is checked before any login, and the
 * login comes before the object is touched.
 */
#include "ostrel/objects/object_handlers.h"

#include "ostrel/engine/configuration.h"
#include "ostrel/keys/new_key.h"
#include "ostrel/objects/certificate_store.h"
#include "ostrel/objects/container_slots.h"
#include "ostrel/objects/enumeration.h"
#include "ostrel/objects/formats.h"
#include "ostrel/objects/handles.h"
#include "ostrel/objects/object_trace.h"
#include "ostrel/roles/login.h"
#include "ostrel/roles/login_handlers.h"
#include "pkcs11/object/template.h"

namespace vornik {
namespace {

void osr_traceObjectList(const ValueList& handles) {
  for (const LIST_VALUE_NODE& handle : handles) kTrace.hex("handle", handle.value);
}

// The format is checked first, so a card that fails both tests reports its format and not its
// write protection.
Status checkCardTakesChanges(TOKEN_CONTEXT& token) {
  TRY(osr_checkValidFormatInternal(token));
  return osr_requireWritable(token);
}

Status createOfClass(TOKEN_CONTEXT& token, const ATT_TEMPLATE& attributes, EngineHandle& created) {
  // A missing attribute reads as CK_UNAVAILABLE_INFORMATION, which matches no case below. A
  // private key without a key type is therefore refused, while a certificate needs none.
  const uint32_t objectClass = tmplGetULong(attributes, CKA_CLASS, CK_UNAVAILABLE_INFORMATION);
  const uint32_t keyType = tmplGetULong(attributes, CKA_KEY_TYPE, CK_UNAVAILABLE_INFORMATION);
  if (objectClass == CKO_CERTIFICATE) return osr_createCertificate(token, attributes, created);
  if (objectClass == CKO_PRIVATE_KEY && keyType == CKK_RSA) return osr_importRsaPrvKey(token, attributes, created);
  if (objectClass == CKO_PRIVATE_KEY && keyType == CKK_EC) return osr_importEccPrvKey(token, attributes, created);
  return CKR_TEMPLATE_INCONSISTENT;
}

Status destroyOfClass(TOKEN_CONTEXT& token, EngineHandle handle) {
  switch (handleType(handle)) {
    case kObjCertificate: return osr_delCertObject(token, handle);
    case kObjRootCertificate: return osr_delCACertMDObject(token, handle);
    case kObjRsaPublicKey:
    case kObjEcPublicKey: return osr_delPubKey(token, handle);
    case kObjRsaPrivateKey:
    case kObjEcPrivateKey: return osr_delPrvKey(token, handle);
    case kObjUnsupported1:
    case kObjUnsupported2: return CKR_TEMPLATE_INCONSISTENT;
    case kObjSwysCertificate:
    case kObjSwysCaCertificate: return CKR_OBJECT_HANDLE_INVALID;
    // Handles of other kinds end here too, such as those that makeHandle builds with
    // kObjPinPolicy.
    default: return CKR_KEY_HANDLE_INVALID;
  }
}

}  // namespace

Status osr_findObjects(TOKEN_CONTEXT& token, const ATT_TEMPLATE& search, ValueList& found) {
  const TraceScope trace(kHandlerModule);
  return trace.run([&] {
    TRY(osr_formatFindObjects(token, search, found));
    trace.record("list", found, osr_traceObjectList);
    return kOk;
  });
}

Status osr_createObject(TOKEN_CONTEXT& token, ATT_TEMPLATE& attributes, EngineHandle& created) {
  const TraceScope trace(kHandlerModule);
  return trace.run([&] {
    TRY(checkCardTakesChanges(token));
    TRY(osr_ensureLoginRole(token, ROLES_PIN_USER, Ensure::kLogin));
    TRY(createOfClass(token, attributes, created));
    trace.hex("*handle", created);
    return kOk;
  });
}

Status osr_writeObject(TOKEN_CONTEXT& token, EngineHandle handle, ATT_TEMPLATE& attributes) {
  return TraceScope(kHandlerModule).run([&] {
    // No login is asked for at this point; osr_formatWritePinConfig and osr_formatWritePinPolicy,
    // for instance, ask for the administrator's themselves.
    TRY(osr_checkValidFormatInternal(token));
    return osr_formatWriteObject(token, handle, attributes);
  });
}

Status osr_destroyObject(TOKEN_CONTEXT& token, EngineHandle handle) {
  const TraceScope trace(kHandlerModule);
  trace.hex("handle", handle);
  return trace.run([&] {
    TRY(checkCardTakesChanges(token));
    // Either role will do. The user's failure is dropped, so when both fail the caller gets the
    // status of the administrator's attempt.
    if (osr_ensureLoginRole(token, ROLES_PIN_USER, Ensure::kVerify) != kOk) {
      TRY(osr_ensureLoginRole(token, ROLES_PIN_ADMIN, Ensure::kVerify));
    }
    return destroyOfClass(token, handle);
  });
}

}  // namespace vornik
