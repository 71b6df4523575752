#include "pkcs11/object/class_answers.h"
#include "pkcs11/object/object.h"
#include "pkcs11/token/token.h"
#include "tool/base/table.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr Status kNeedsLogin[] = {kErrAccessDenied, kErrWrongPin,   CKR_ATTRIBUTE_SENSITIVE, CKR_PIN_INCORRECT,
                                  CKR_PIN_EXPIRED,  CKR_PIN_LOCKED, CKR_USER_NOT_LOGGED_IN};

using ReadTemplate = Status (*)(PKCS_OBJECT& object, ATT_TEMPLATE& attributes);

Status readNode(ReadTemplate read, PKCS_OBJECT& object, ATT_NODE& node) {
  ATT_TEMPLATE attributes;
  const LentNode lent(attributes, node);
  TRY(read(object, attributes));
  return node.status;
}

Status readULong(ReadTemplate read, PKCS_OBJECT& object, uint32_t type, uint32_t& value) {
  ATT_NODE node(type);
  TRY(readNode(read, object, node));
  value = attGetULong(node);
  return kOk;
}

// Keeps the answered nodes of a template out of it, for as long as this lives.
class AnsweredAside {
 public:
  explicit AnsweredAside(ATT_TEMPLATE& attributes) : attributes_(attributes) {
    for (auto next = attributes.begin(); next != attributes.end();) {
      if (ATT_NODE& node = *next++; node.answered) aside_.pushFront(attributes.remove(node));
    }
  }
  AnsweredAside(const AnsweredAside&) = delete;
  AnsweredAside& operator=(const AnsweredAside&) = delete;
  ~AnsweredAside() {
    while (!aside_.empty()) attributes_.pushFront(aside_.remove(*aside_.begin()));
  }

 private:
  ATT_TEMPLATE& attributes_;
  ATT_TEMPLATE aside_;
};

void answerDefault(ATT_NODE& node, const CLASS_ATTR& entry) {
  node.status = kOk;
  if (attGetFormat(node.type) == ATT_FORMAT_BOOL) {
    attReturnULong(node, entry.flags & kAttDefaultTrue);
  } else if (node.type == VKCKA_PIN_ENCODING) {
    attReturnULong(node, kPinEncodingUtf8);
  } else if (node.type == VKCKA_PIN_ROLE_ID) {
    attReturnULong(node, CKU_USER);
  } else {
    attCopyOut(node, {});
  }
}

Status readFromEngine(PKCS_OBJECT& object, ATT_TEMPLATE& attributes) {
  if (attributes.empty()) return kOk;
  if (!object.token.engine) return CKR_TOKEN_NOT_PRESENT;
  const Status rv = object.token.engine->readObject(object.token, object.engineHandle, attributes);
  if (!object.objectClass) return rv;

  for (ATT_NODE& node : attributes) {
    if (rv == kOk && !node.value().empty()) tmplCacheAttribute(*object.objectClass, object.attributes, node);
    if (node.status != CKR_ATTRIBUTE_TYPE_INVALID) continue;
    if (const CLASS_ATTR* const entry = classAttrFind(*object.objectClass, node.type)) answerDefault(node, *entry);
  }
  return rv;
}

Status obResolveClass(PKCS_OBJECT& object) {
  if (object.objectClass) return kOk;
  uint32_t objectClass = 0;
  uint32_t subtype = 0;
  TRY(readULong(obReadAttributes, object, CKA_CLASS, objectClass));
  if (const uint32_t type = classGetSubtypeAttr(objectClass)) TRY(readULong(obReadAttributes, object, type, subtype));
  object.objectClass = classFind(objectClass, subtype);
  if (!object.objectClass) return CKR_FUNCTION_FAILED;
  if (objectClass == CKO_HW_FEATURE) return kOk;

  uint32_t isPrivate = 0;
  TRY(readULong(obReadAttributes, object, CKA_PRIVATE, isPrivate));
  object.isPrivate = isPrivate != 0;
  return kOk;
}

void answerFromRecord(const PKCS_OBJECT& object, ATT_NODE& node) {
  const OBJECT_CLASS_INFO& row = *object.objectClass;
  const ATT_FORMAT format = attGetFormat(node.type);
  if (!classAttrFind(row, node.type)) {
    kTrace.hex("type", node.type).message("Invalid attribute type");
    attSetStatus(node, CKR_ATTRIBUTE_TYPE_INVALID);
  } else if (node.type == CKA_CLASS) {
    attReturnULong(node, row.objectClass);
  } else if (node.type == CKA_TOKEN) {
    attReturnULong(node, true);
  } else if (node.type == CKA_PRIVATE && object.isPrivate) {
    attReturnULong(node, *object.isPrivate);
  } else if (node.type == row.subtypeAttribute) {
    attReturnULong(node, row.subtype);
  } else if (!node.hasBuffer() && (format == ATT_FORMAT_BOOL || format == ATT_FORMAT_LONG)) {
    attReturnULong(node, 0);  // the length does not depend on the value
  }
}

ReadTemplate answersOf(const OBJECT_CLASS_INFO& row) {
  if (row.objectClass == CKO_CERTIFICATE) return obReadCertificate;
  if (row.objectClass == CKO_PRIVATE_KEY) return obReadPrivateKey;
  if (row.objectClass == CKO_HW_FEATURE && row.subtype == VKCKH_TOKEN_INFO) return tokenInfoReadAttributes;
  if (row.objectClass == CKO_HW_FEATURE && row.subtype == VKCKH_PIN_POLICY) return obReadPinPolicy;
  return obReadAttributes;
}

Status strongestStatus(const ATT_TEMPLATE& attributes) {
  Status result = kOk;
  for (const ATT_NODE& node : attributes) {
    if (node.status == CKR_ATTRIBUTE_SENSITIVE) {
      kTrace.hex("a->type", node.type).message("Attribute Sensitive error");
      return node.status;
    }
    if (node.status == CKR_ATTRIBUTE_TYPE_INVALID) kTrace.hex("a->type", node.type).message("Attribute invalid type");
    if (node.status == CKR_ATTRIBUTE_TYPE_INVALID || result == kOk) result = node.status;
  }
  return result;
}

}  // namespace

Status obReadAttributes(PKCS_OBJECT& object, ATT_TEMPLATE& attributes) {
  const AnsweredAside aside(attributes);
  switch (object.featureType) {
    case VKCKH_PIN_POLICY: obAnswerPinPolicyFromSettings(object, attributes); return kOk;
    case VKCKH_CAPI: return obReadCapiProxy(object, attributes);
    default: return readFromEngine(object, attributes);
  }
}

Status obGetAttributeValue(PKCS_OBJECT& object, ATT_TEMPLATE& attributes) {
  TRY(obResolveClass(object));
  for (ATT_NODE& node : attributes) {
    if (!node.answered) answerFromRecord(object, node);
  }
  TRY(answersOf(*object.objectClass)(object, attributes));
  for (ATT_NODE& node : attributes) {
    if (node.status != kOk) node.length = kAttUnavailable;
  }
  return strongestStatus(attributes);
}

Status obGetAttribute(PKCS_OBJECT& object, ATT_NODE& node) { return readNode(obGetAttributeValue, object, node); }

Status obGetAttributeAlloc(PKCS_OBJECT& object, uint32_t type, Buffer& value) {
  ATT_NODE query(type, {});
  TRY(obGetAttribute(object, query));
  Buffer bytes;
  if (bytes.allocate(query.length) != kOk) return CKR_HOST_MEMORY;
  if (!bytes.empty()) {
    ATT_NODE node(type, bytes.span());
    TRY(obGetAttribute(object, node));
    bytes.truncate(node.length);
  }
  value = std::move(bytes);
  return kOk;
}

Status obReadULong(PKCS_OBJECT& object, uint32_t type, uint32_t& value) {
  return readULong(obGetAttributeValue, object, type, value);
}

uint32_t obGetULong(PKCS_OBJECT& object, uint32_t type) {
  uint32_t value = 0;
  const Status rv = obReadULong(object, type, value);
  return type == CKA_PRIVATE && contains(kNeedsLogin, rv) ? 1 : value;
}

Status obGetPinEncoding(PKCS_OBJECT& object, uint32_t& encoding) {
  return obReadULong(object, VKCKA_PIN_ENCODING, encoding);
}

}  // namespace vornik
