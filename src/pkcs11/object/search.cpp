#include "pkcs11/object/search.h"

#include <ranges>

#include "pkcs11/object/token_features.h"
#include "pkcs11/token/token_list.h"
#include "property/property.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"PKCS11.object"};

constexpr size_t kMaxIdentrusSearchNodes = 3;
constexpr size_t kDerHeaderSize = 2;

bool isIdentrusIdentityKeyFind(const ATT_TEMPLATE& search) {
  const bool accepted = tmplGetULong(search, CKA_CLASS) == CKO_PRIVATE_KEY &&
                        tmplGetULong(search, VKCKA_IDENTRUS_IDENTITY_KEY) && search.size() <= kMaxIdentrusSearchNodes;
  if (accepted) kTrace.message("isIdentrusIdentityKeyFind");
  return accepted;
}

bool obCheckLogin(PkcsToken& token) {
  return isSlotlessToken(token) || !tokenGetFlag(token, CKF_LOGIN_REQUIRED).value_or(false);
}

// Whether a private object belongs to a further role that is logged in, or that the search can log in.
bool isUnlockedByRole(PKCS_OBJECT& object, const ATT_TEMPLATE& search) {
  const CK_USER_TYPE role = obGetULong(object, VKCKA_PIN_ROLE_ID);
  const ATT_NODE* const wantedRole = tmplFindExplicit(search, VKCKA_PIN_ROLE_ID);
  if (role == CKU_USER || (wantedRole && attGetULong(*wantedRole) != role)) return false;

  const OSR_ENGINE& engine = *object.token.engine;
  LoginState state = LoginState::kLoggedOut;
  if (!engine.getLoginStateRole || engine.getLoginStateRole(object.token, role, state) != kOk) return false;
  if (state != LoginState::kLoggedOut) return true;

  const ATT_NODE* const pin = tmplFindExplicit(search, VKCKA_IMPORT_PIN);
  return pin && !pin->value().empty() && engine.loginRole(object.token, role, pin->value()) == kOk;
}

// Whether a search that names no feature type may see the object.
bool isVisible(PKCS_OBJECT& object, const ATT_TEMPLATE& search, bool loggedIn) {
  if (obGetULong(object, CKA_CLASS) == CKO_HW_FEATURE) return false;
  return loggedIn || !obGetULong(object, CKA_PRIVATE) || isUnlockedByRole(object, search);
}

// kErrNotFound when the object's values are not those of the search.
Status match(PKCS_OBJECT& object, const ATT_TEMPLATE& search) {
  if (search.empty()) return kOk;
  ATT_TEMPLATE read;
  TRY(tmplCopy(read, search));
  for (ATT_NODE& node : read) {
    if (node.type == CKA_SERIAL_NUMBER) TRY(attAllocValue(node, node.length + kDerHeaderSize));
  }
  TRY(obGetAttributeValue(object, read));
  return tmplMatch(search, read) ? kOk : kErrNotFound;
}

Status append(ValueList& found, const PKCS_OBJECT& object) {
  return listInsertValueBefore(object.handle, found.sentinel()) == kOk ? kOk : CKR_HOST_MEMORY;
}

Status findOnCard(PkcsToken& token, const ATT_TEMPLATE& search, bool isFeatureSearch, bool loggedIn, ValueList& found) {
  if (!token.engine) return CKR_TOKEN_NOT_PRESENT;
  ValueList candidates;
  TRY(token.engine->findObjects(token, search, candidates));

  // The engine lists the last one first.
  for (const LIST_VALUE_NODE& candidate : std::views::reverse(candidates)) {
    PKCS_OBJECT* object = obFindByEngineHandle(token, candidate.value);
    if (!object) object = obCreate(token, candidate.value);
    if (!object) return CKR_HOST_MEMORY;
    if (!isFeatureSearch && !isVisible(*object, search, loggedIn)) continue;

    const Status rv = match(*object, search);
    if (isCardLost(rv) || isOutOfMemory(rv)) return rv;
    if (rv != kOk) continue;
    TRY(append(found, *object));
    kTrace.hex("object->engineHandle", object->engineHandle).message("Object");
  }
  return kOk;
}

bool hasAdminPolicy(PkcsToken& token) {
  return vkPropGetIntValue(kPropPqAdminPQ) && !vkPropGetIntValue(kPropMustChangeAdmin) &&
         getTokenInfoAttr(token, VKCKA_HAS_SO);
}

Status findProxy(PkcsToken& token, const ATT_TEMPLATE& search, uint32_t featureType, ValueList& found) {
  const bool isPolicy = featureType == VKCKH_PIN_POLICY;
  const ATT_NODE* const roleNode = isPolicy ? tmplFindExplicit(search, VKCKA_PIN_ROLE_ID) : nullptr;
  const CK_USER_TYPE role = roleNode ? attGetULong(*roleNode) : CKU_USER;
  const bool forAdmin = role == CKU_SO;
  if (forAdmin ? !hasAdminPolicy(token) : role != CKU_USER) return kOk;

  PKCS_OBJECT* proxy = obFindByFeatureType(token, featureType, forAdmin);
  if (!proxy) {
    if (isPolicy && !forAdmin && !tokenGetFlag(token, CKF_USER_PIN_INITIALIZED).value_or(false)) return kOk;
    proxy = obCreateProxy(token, featureType, forAdmin);
    if (!proxy) return CKR_HOST_MEMORY;
  }
  kTrace.hex("featureType", featureType).message("Proxy object");
  return append(found, *proxy);
}

Status findOfClass(PkcsToken& token, ATT_TEMPLATE& search, uint32_t objectClass, ValueList& found) {
  const uint32_t featureType = objectClass == CKO_HW_FEATURE ? tmplGetULong(search, CKA_HW_FEATURE_TYPE) : 0;
  const bool isFeatureSearch = featureType != 0;
  if (isSlotlessToken(token) || (!isFeatureSearch && !tmplGetULong(search, CKA_TOKEN, true))) return kOk;

  const bool skipsLogin = objectClass == VKCKO_CONTAINER_KEY || isIdentrusIdentityKeyFind(search);
  if (skipsLogin) tmplSetULong(search, CKA_CLASS, CKO_PRIVATE_KEY);
  const bool loggedIn = skipsLogin || isFeatureSearch || obCheckLogin(token);

  if (objectClass != CKO_MECHANISM) TRY(findOnCard(token, search, isFeatureSearch, loggedIn, found));
  const bool hasProxy = featureType == VKCKH_PIN_POLICY || featureType == VKCKH_CAPI;
  return hasProxy && found.empty() ? findProxy(token, search, featureType, found) : kOk;
}

void traceHandles(const ValueList& handles) {
  for (const LIST_VALUE_NODE& handle : handles) kTrace.hex("v", handle.value);
}

}  // namespace

Status obFind(PkcsToken& token, ATT_TEMPLATE& search, ValueList& found) {
  const TraceScope trace(kModule.api());
  return trace.run([&] {
    const uint32_t objectClass = tmplGetULong(search, CKA_CLASS, CK_UNAVAILABLE_INFORMATION);
    trace.integer("clazz", kTraceHex | kTraceTagClass, objectClass).message("Find");
    TRY(findOfClass(token, search, objectClass, found));
    trace.record("list", found, traceHandles);
    return kOk;
  });
}

PKCS_OBJECT* findPkcsFeatureObject(PkcsToken& token, uint32_t featureType) {
  const TraceScope trace(kModule);
  trace.hex("type", featureType);
  PKCS_OBJECT* object = nullptr;
  ignoreStatus(trace.run([&] {
    ATT_TEMPLATE search;
    TRY(tmplAddULongs(search, {{CKA_CLASS, CKO_HW_FEATURE}, {CKA_HW_FEATURE_TYPE, featureType}}));
    ValueList found;
    TRY(obFind(token, search, found));
    if (found.empty()) return kOk;
    object = obFindByHandle(token, found.begin()->value);
    return object ? kOk : CKR_FUNCTION_FAILED;
  }));
  return object;
}

}  // namespace vornik
