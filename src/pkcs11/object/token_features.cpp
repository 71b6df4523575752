/*
 * Answers questions about a token from its feature objects, found by feature type, and from its
 * engine where there is one. The pin-pad question goes to the engine first, and the PIN
 * configuration object of the role can then only narrow a yes.
 */
#include "pkcs11/object/token_features.h"

#include "crypto/digest.h"
#include "pkcs11/object/class_answers.h"
#include "pkcs11/object/search.h"
#include "pkcs11/token/token.h"
#include "property/property.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr TraceModule kUiModule{"PKCS11.ui", kTraceCategoryApi};

// As VKCKA_PIN_CHANGE.
constexpr uint32_t kChangeOnPinPad = 1;

// SHA-1 over the serial followed by the marker. Without an engine only this attribute is marked
// invalid; the status stays kOk, so the caller goes on to read the rest of the template.
Status answerStateHash(const TOKEN_CONTEXT& token, ATT_NODE& node) {
  if (!token.engine) {
    attSetStatus(node, CKR_ATTRIBUTE_TYPE_INVALID);
    return kOk;
  }
  DigestBytes digest;
  TRY(cryptoHash(cryptoAlgSha1, {token.serial, token.marker}, digest));
  attCopyOut(node, digest);
  return kOk;
}

// Leaves `pinPad` alone unless the role has exactly one configuration.
Status askPinConfig(PkcsToken& token, uint32_t user, bool& pinPad) {
  ATT_TEMPLATE search;
  TRY(tmplAddULongs(search,
                    {{CKA_CLASS, CKO_HW_FEATURE}, {CKA_HW_FEATURE_TYPE, VKCKH_PIN_CONFIG}, {VKCKA_PIN_ROLE_ID, user}}));
  ValueList found;
  TRY(obFind(token, search, found));
  // With no match, or several, nothing says which configuration counts, so the caller's answer
  // stands. uiGetPinPadFlag only gets here with true, so true is what remains.
  if (found.size() != 1) return kOk;

  PKCS_OBJECT* const config = obFindByHandle(token, found.begin()->value);
  if (!config) {
    kTrace.message("PIN config object not found");
    return CKR_FUNCTION_FAILED;
  }
  pinPad = obGetULong(*config, VKCKA_PIN_CHANGE) == kChangeOnPinPad;
  return kOk;
}

}  // namespace

PKCS_OBJECT* findTokenInfoObject(PkcsToken& token) { return findPkcsFeatureObject(token, VKCKH_TOKEN_INFO); }
PKCS_OBJECT* findPinPolicyObject(PkcsToken& token) { return findPkcsFeatureObject(token, VKCKH_PIN_POLICY); }

uint32_t getTokenInfoAttr(PkcsToken& token, uint32_t type) {
  PKCS_OBJECT* const info = findTokenInfoObject(token);
  // A missing object and an attribute whose value is 0 look the same to the caller.
  return info ? obGetULong(*info, type) : 0;
}

Status tokenInfoReadAttributes(PKCS_OBJECT& object, ATT_TEMPLATE& attributes) {
  if (ATT_NODE* const hash = tmplFind(attributes, VKCKA_HASHVAL)) TRY(answerStateHash(object.token, *hash));
  TRY(obReadAttributes(object, attributes));

  ATT_NODE* const timeout = tmplFind(attributes, VKCKA_PIN_TIMEOUT);
  // Can only be tested after the read above has filled the node. An unavailable timeout is
  // replaced by the configured one; a real value is left as it is.
  if (timeout && attGetULong(*timeout) == CK_UNAVAILABLE_INFORMATION) {
    attReturnULong(*timeout, static_cast<uint32_t>(vkPropGetIntValue(kPropPasswordTimeout)));
  }
  return kOk;
}

Status uiGetPinPadFlag(PkcsToken& token, uint32_t user, bool& pinPad) {
  const TraceScope trace(kUiModule);
  trace.hex("user", user).dec("changePin", 1);
  return trace.run([&] {
    // Collected in a local, so `pinPad` keeps its old value when a call fails. A token without an
    // engine gives false.
    bool answer = false;
    if (token.engine) TRY(token.engine->getTokenFlag(token, CKF_PROTECTED_AUTHENTICATION_PATH, answer));
    if (answer) TRY(askPinConfig(token, user, answer));
    pinPad = answer;
    trace.dec("*pPIN_PAD", pinPad);
    return kOk;
  });
}

}  // namespace vornik
