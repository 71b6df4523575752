#include "pkcs11/object/class_answers.h"
#include "pkcs11/token/token.h"
#include "tool/base/scope_exit.h"

namespace vornik {
namespace {

// Has the engine take a node for CKA_LOCAL, for as long as the result lives.
auto askAsLocal(const PKCS_OBJECT& key, ATT_TEMPLATE& attributes, uint32_t type) {
  ATT_NODE* const node = key.token.cardTokenClass ? tmplFind(attributes, type) : nullptr;
  if (node) node->type = CKA_LOCAL;
  return ScopeExit([node, type] {
    if (node) node->type = type;
  });
}

void answerExponentLength(PKCS_OBJECT& key, ATT_NODE& query) {
  ByteArray<sizeof(uint32_t)> room{};
  ATT_NODE exponent(CKA_PUBLIC_EXPONENT, room);
  query.status = obGetAttribute(key, exponent);
  query.length = exponent.length;
  query.answered = true;
}

}  // namespace

Status obReadPrivateKey(PKCS_OBJECT& object, ATT_TEMPLATE& attributes) {
  if (object.objectClass->subtype == CKK_EC) return obReadAttributes(object, attributes);

  // On a card, both say no more than that the key was generated there.
  const auto neverExtractable = askAsLocal(object, attributes, CKA_NEVER_EXTRACTABLE);
  const auto alwaysSensitive = askAsLocal(object, attributes, CKA_ALWAYS_SENSITIVE);

  if (ATT_NODE* const node = tmplFind(attributes, CKA_KEY_GEN_MECHANISM)) {
    attReturnULong(*node, obGetULong(object, CKA_LOCAL) ? CKM_RSA_PKCS_KEY_PAIR_GEN : CK_UNAVAILABLE_INFORMATION);
  }
  if (ATT_NODE* const node = tmplFind(attributes, CKA_PUBLIC_EXPONENT); node && !node->hasBuffer()) {
    answerExponentLength(object, *node);
  }
  return obReadAttributes(object, attributes);
}

}  // namespace vornik
