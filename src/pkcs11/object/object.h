// The keys, certificates and features of a token as objects, and the reading of their attributes.
#pragma once

#include "pkcs11/object/object_class.h"
#include "pkcs11/object/template.h"

namespace vornik {

struct PkcsToken;

// It lives in its token's list from the search that first meets it until it is destroyed or the token is cleaned.
struct PKCS_OBJECT : LIST_NODE {
  PKCS_OBJECT(PkcsToken& owner, uint32_t handleOfEngine) : token(owner), engineHandle(handleOfEngine) {}
  ~PKCS_OBJECT();

  PkcsToken& token;
  uint32_t handle = 0;       // unique in the process
  uint32_t engineHandle;     // 0 for a local feature object
  uint32_t featureType = 0;  // VKCKH_PIN_POLICY or VKCKH_CAPI for a local feature object, else 0
  ATT_TEMPLATE attributes;
  const OBJECT_CLASS_INFO* objectClass = nullptr;  // resolved by the first read
  std::optional<bool> isPrivate;                   // likewise, if that can read it
};

// The token owns the result. Null without memory.
PKCS_OBJECT* obCreate(PkcsToken& token, uint32_t engineHandle);
void obFree(PKCS_OBJECT& object);

// Among the objects that the token already has; null when there is none.
PKCS_OBJECT* obFindByHandle(PkcsToken& token, uint32_t handle);
PKCS_OBJECT* obFindByEngineHandle(PkcsToken& token, uint32_t engineHandle);
PKCS_OBJECT* obFindByFeatureType(PkcsToken& token, uint32_t featureType, bool forAdmin = false);

// The local feature object that stands in for one that the card lacks. The administrator's PIN policy is a second one.
// Null without memory.
PKCS_OBJECT* obCreateProxy(PkcsToken& token, uint32_t featureType, bool forAdmin);
bool obIsAdminProxy(const PKCS_OBJECT& object);

// Answers every node. The result is the failure of the read, or else the strongest status among the nodes.
Status obGetAttributeValue(PKCS_OBJECT& object, ATT_TEMPLATE& attributes);
// Answers one node, which is in no template.
Status obGetAttribute(PKCS_OBJECT& object, ATT_NODE& node);
// A value of any length.
Status obGetAttributeAlloc(PKCS_OBJECT& object, uint32_t type, Buffer& value);
// A BOOL or LONG attribute.
Status obReadULong(PKCS_OBJECT& object, uint32_t type, uint32_t& value);
// As obReadULong, with 0 for any failure. An object whose CKA_PRIVATE cannot be read without a login is private.
uint32_t obGetULong(PKCS_OBJECT& object, uint32_t type);
Status obGetPinEncoding(PKCS_OBJECT& object, uint32_t& encoding);

// For the answers of a class: has the engine answer the nodes that are still open, and fills in the class's defaults.
Status obReadAttributes(PKCS_OBJECT& object, ATT_TEMPLATE& attributes);

}  // namespace vornik
