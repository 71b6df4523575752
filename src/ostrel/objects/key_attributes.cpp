/*
 * Answers one attribute of a key object at a time by looking its type up in a chain of rule
 * tables. A lookup starts in the table for the handle's class, goes on to the one for the
 * algorithm, then to the one for both algorithms, and ends in a fallback. A row holds either a
 * constant or a function that works the value out from the token and the handle. The first table
 * with a row for the type decides, so a narrower table overrides a wider one.
 */
#include "ostrel/objects/key_attributes.h"

#include "crypto/curves.h"
#include "ostrel/keys/key_id.h"
#include "ostrel/keys/key_queries.h"
#include "ostrel/objects/attribute_table.h"
#include "ostrel/objects/certificate_attributes.h"
#include "ostrel/objects/containers.h"
#include "ostrel/objects/damage.h"
#include "ostrel/objects/handles.h"
#include "ostrel/objects/key_facts.h"
#include "ostrel/objects/object_trace.h"
#include "ostrel/roles/role_ids.h"
#include "tool/der/ec_encoding.h"

namespace vornik {
namespace {

// What a rule gets to work with. The token is held by reference, so the object must not outlive
// the call that builds it; the four public functions build it in place from their arguments.
struct KeyObject {
  TOKEN_CONTEXT& token;
  EngineHandle handle;

  size_t index() const { return handleIndex(handle); }
  KeySpec spec() const { return handleKeySpec(handle); }
  // Specs 2 to 5 are signature specs, so a handle with spec 0 or 255 counts as exchange too.
  bool isExchange() const { return !isSignatureSpec(spec()); }
  // Goes by the class byte alone, 0x86 or 0x87, and not by the key spec. findCardKey holds it
  // against the key that the lookup finds.
  bool isEc() const { return handleType(handle) == kObjEcPublicKey || handleType(handle) == kObjEcPrivateKey; }
};
using Key = const KeyObject&;

// The card's key, which must be of the handle's algorithm.
Status findCardKey(Key key, CardKey& cardKey) {
  TRY(keyOfHandle(key.token, key.handle, cardKey));
  if (cardKey.isEcc == key.isEc()) return kOk;
  return key.isEc() ? CKR_OBJECT_HANDLE_INVALID : CKR_KEY_HANDLE_INVALID;
}

// What all keys have.

Status answerLocal(Key key, ATT_NODE& node) {
  CardKey cardKey;
  TRY(findCardKey(key, cardKey));
  bool generated = false;
  TRY(osr_isKeyGenerated(key.token, key.handle, cardKey.keyId, generated));
  return answerWith(node, generated);
}

Status answerTouch(Key key, ATT_NODE& node) {
  CardKey cardKey;
  TRY(findCardKey(key, cardKey));
  return answerWith(node, osr_isKeyProtectedTS(key.token, cardKey.keyId));
}

// Asks the certificate with the same container index and key spec for the same attribute type. The
// second node has date as its buffer, so the answer lands there. When allowDamage lets a failure
// pass, the date that was not filled in is still zeroed, and the key answers with that instead of
// an error.
Status answerDate(Key key, ATT_NODE& node) {
  CK_DATE date{};
  ATT_NODE ofCertificate(node.type, date);
  const EngineHandle certificate = makeHandle(kObjCertificate, key.spec(), key.index());
  TRY(allowDamage(key.token, osr_formatCertAttr(key.token, certificate, ofCertificate)));
  return answerWith(node, date);
}

// The last table for both algorithms. CKA_KEY_GEN_MECHANISM is a constant, so it reads the same
// whether CKA_LOCAL says that the key was generated or not.
constexpr AttributeRule<Key> kOfAnyKey[] = {
    {CKA_LOCAL, answerLocal},
    {CKA_KEY_GEN_MECHANISM, CK_UNAVAILABLE_INFORMATION},
    {CKA_START_DATE, answerDate},
    {CKA_END_DATE, answerDate},
    {VKCKA_KEY_TOUCH_SENSE_PROTECT, answerTouch},
    {VKCKA_PIN_ROLE_ID, [](Key key, ATT_NODE& node) { return osr_getKeyRoleID(key.token, key.handle, node); }},
    {VKCKA_CAPI_KEY_CONTAINER,
     [](Key key, ATT_NODE& node) { return answerContainerName(key.token, key.index(), node); }},
};

// For an RSA key the node is left as it was and the status is still kOk, so success alone does not
// tell a caller that there is a value.
Status unknownAttribute(Key key, ATT_NODE& /*node*/) { return key.isEc() ? kErrInvalidArgument : kOk; }
Status answerOfAnyKey(Key key, ATT_NODE& node) { return applyRules(kOfAnyKey, key, node, unknownAttribute); }

// Tells whether the container has a signature key, whichever half the handle names: an exchange
// key that sits beside a signature key answers true as well.
Status answerKeySignature(Key key, ATT_NODE& node) {
  OSR_CONTAINER_INFO info;
  TRY(osr_getContainerInfo(key.token, key.index(), info));
  return answerWith(node, info.signature.bit_size != 0);
}

Status answerIsCcKey(Key key, ATT_NODE& node) {
  bool isCC = false;
  TRY(osr_isCCKey(key.token, key.handle, isCC));
  return answerWith(node, isCC);
}

// On a card that is not Common Criteria this is not answered with false. It is handled as an
// attribute that the key does not have, with a different status for each algorithm.
Status answerAlwaysAuthenticate(Key key, ATT_NODE& node) {
  return key.token.osr.isCC ? answerIsCcKey(key, node) : unknownAttribute(key, node);
}

// RSA.

Status answerModulus(Key key, ATT_NODE& node) {
  // Serves CKA_MODULUS and CKA_MODULUS_BITS. The modulus is read for both, so either fails when it
  // cannot be read, but the number of bits comes from the key lookup.
  CardKey cardKey;
  TRY(findCardKey(key, cardKey));
  Buffer modulus;
  TRY(osr_getPubKeyModulus(key.token, cardKey.keyId, cardKey.keySpec, modulus));
  return node.type == CKA_MODULUS ? answerWith(node, modulus) : answerWith(node, static_cast<uint32_t>(cardKey.bits));
}

// The cards take no other exponent.
Status answerExponent(Key key, ATT_NODE& node) {
  constexpr ByteArray<4> kExponent = {0x00, 0x01, 0x00, 0x01};
  CardKey cardKey;
  TRY(findCardKey(key, cardKey));
  // The answer is cut to fit the buffer by dropping the leading zero: 4 bytes or more get 00 01 00
  // 01, 3 bytes get 01 00 01, and fewer cannot hold the value.
  if (node.buffer.size() < kExponent.size() - 1) return CKR_BUFFER_TOO_SMALL;
  return answerWith(node, ByteView(kExponent).last(std::min(node.buffer.size(), kExponent.size())));
}

// True when the handle names the exchange half and the container's record has an RSA key there. A
// signature key answers false, but only after the container has proved to be in use.
Status answerEncrypts(Key key, ATT_NODE& node) {
  OSR_CONTAINER_INFO info;
  TRY(osr_getContainerInfo(key.token, key.index(), info));
  if (!info.is_used) return CKR_KEY_HANDLE_INVALID;
  return answerWith(node, key.isExchange() && info.exchange.key_spec == kSpecRsaExchange);
}

// Reports the role in the container's record as it stands. The other three classes of key have no
// such row and reach osr_getKeyRoleID through kOfAnyKey, which also follows a link to the user's
// PIN.
Status answerContainerRole(Key key, ATT_NODE& node) {
  OSR_CONTAINER_INFO info;
  TRY(osr_getContainerInfo(key.token, key.index(), info));
  return answerWith(node, osr_roleToUserType(info.role_id));
}

constexpr AttributeRule<Key> kOfRsaKey[] = {
    {CKA_KEY_TYPE, CKK_RSA},
    {CKA_TOKEN, true},
    {CKA_MODIFIABLE, true},
    {CKA_DERIVE, false},
    {VKCKA_KSP, false},
    {CKA_MODULUS, answerModulus},
    {CKA_MODULUS_BITS, answerModulus},
    {CKA_PUBLIC_EXPONENT, answerExponent},
    {VKCKA_CAPI_KEYSIGNATURE, answerKeySignature},
    {VKCKA_ALWAYS_LOGIN_USER, [](Key key) { return key.token.osr.isCC && !key.isExchange(); }},
};

constexpr AttributeRule<Key> kOfRsaPublicKey[] = {
    {CKA_CLASS, CKO_PUBLIC_KEY},
    {CKA_PRIVATE, false},
    {CKA_TRUSTED, false},
    {CKA_VERIFY, true},
    {CKA_VERIFY_RECOVER, false},
    {CKA_ENCRYPT, answerEncrypts},
    {CKA_WRAP, answerEncrypts},
    {CKA_WRAP_TEMPLATE, emptyValue<Key>},
    {VKCKA_PIN_ROLE_ID, answerContainerRole},
};

// Both halves can sign, while decrypting and unwrapping are left to exchange keys. Those two
// follow from the spec in the handle, without a look at the card.
constexpr AttributeRule<Key> kOfRsaPrivateKey[] = {
    {CKA_CLASS, CKO_PRIVATE_KEY},
    {CKA_PRIVATE, true},
    {CKA_SENSITIVE, true},
    {CKA_ALWAYS_SENSITIVE, true},
    {CKA_EXTRACTABLE, false},
    {CKA_NEVER_EXTRACTABLE, true},
    {CKA_SIGN, true},
    {CKA_SIGN_RECOVER, false},
    {CKA_DECRYPT, [](Key key) { return key.isExchange(); }},
    {CKA_UNWRAP, [](Key key) { return key.isExchange(); }},
    {CKA_UNWRAP_TEMPLATE, emptyValue<Key>},
    {CKA_WRAP_WITH_TRUSTED, false},
    {CKA_ALWAYS_AUTHENTICATE, answerAlwaysAuthenticate},
    {VKCKA_IDSIGN, answerIsCcKey},
};

Status osr_formatRsaKeyAttr(Key key, ATT_NODE& node) {
  const TraceScope trace(kFormatModule);
  trace.flag("priv", handleType(key.handle) == kObjRsaPrivateKey);
  return traceAnswer(trace, node, [&] {
    const Status rv = applyRules(kOfRsaKey, key, node, answerOfAnyKey);
    // The status is changed for answers from kOfRsaKey and kOfAnyKey. A rule in the public or
    // private table keeps its own, as it is applied before this function is reached.
    return rv == CKR_ARGUMENTS_BAD ? kErrInvalidArgument : rv;
  });
}

// Elliptic curves.

// The curve follows from the length of the point.
Status readPoint(Key key, Buffer& point, const EC_CURVE_INFO*& curve) {
  CardKey cardKey;
  TRY(findCardKey(key, cardKey));
  TRY(osr_getEccPubKey(key.token, cardKey.keyId, point));
  // One lead byte and two coordinates: P-256 has 1 + 2 * 32 = 65 bytes and P-521 has 1 + 2 * 66 =
  // 133. A length that fits no row leaves the curve null.
  curve = findRow(eccCurves(), point.size(), [](const EC_CURVE_INFO& row) { return 1 + 2 * row.bytes(); });
  return curve ? kOk : CKR_DEVICE_ERROR;
}

Status answerCurve(Key key, ATT_NODE& node) {
  Buffer point;
  const EC_CURVE_INFO* curve = nullptr;
  TRY(readPoint(key, point, curve));
  DerOidElement element;
  TRY(derEncodeOid(curve->oid, element));
  return answerWith(node, element.view());
}

Status answerPoint(Key key, ATT_NODE& node) {
  Buffer point;
  const EC_CURVE_INFO* curve = nullptr;
  TRY(readPoint(key, point, curve));
  DerEcPointElement element;
  // The encoder gets X and Y alone, so the lead byte is cut off: the last 64 of 65 bytes for
  // P-256.
  TRY(derEncodeEcPoint(curve->bits, point.view().last(2 * curve->bytes()), element));
  return answerWith(node, element.view());
}

constexpr AttributeRule<Key> kOfEcKey[] = {
    {CKA_KEY_TYPE, CKK_EC},      {CKA_EC_PARAMS, answerCurve},
    {CKA_EC_POINT, answerPoint}, {CKA_ALLOWED_MECHANISMS, emptyValue<Key>},
    {VKCKA_KSP, true},           {VKCKA_DESTROYABLE, true},
};

constexpr AttributeRule<Key> kOfEcPublicKey[] = {
    {CKA_CLASS, CKO_PUBLIC_KEY},  {CKA_PRIVATE, false},
    {CKA_TRUSTED, false},         {CKA_SENSITIVE, false},
    {CKA_EXTRACTABLE, true},      {CKA_VERIFY, true},
    {CKA_VALUE, emptyValue<Key>}, {CKA_WRAP_TEMPLATE, emptyValue<Key>},
};

// CKA_VALUE needs its own row, since the fallback would say that the key has no such attribute
// instead of that it is secret.
constexpr AttributeRule<Key> kOfEcPrivateKey[] = {
    {CKA_CLASS, CKO_PRIVATE_KEY},
    {CKA_PRIVATE, true},
    {CKA_VALUE, [](Key, ATT_NODE& node) { return refuseWith(node, CKR_ATTRIBUTE_SENSITIVE); }},
    {CKA_SENSITIVE, true},
    {CKA_ALWAYS_SENSITIVE, true},
    {CKA_EXTRACTABLE, false},
    {CKA_NEVER_EXTRACTABLE, true},
    {CKA_SIGN, true},
    {CKA_SIGN_RECOVER, false},
    {CKA_DERIVE, [](Key key) { return key.isExchange(); }},
    {CKA_UNWRAP, false},
    {CKA_UNWRAP_TEMPLATE, emptyValue<Key>},
    {CKA_WRAP_WITH_TRUSTED, false},
    {CKA_ALWAYS_AUTHENTICATE, answerAlwaysAuthenticate},
    {VKCKA_ALWAYS_LOGIN_USER, false},
    {VKCKA_CAPI_KEYSIGNATURE, answerKeySignature},
    {VKCKA_IDSIGN, answerIsCcKey},
};

Status answerOfEcKey(Key key, ATT_NODE& node) { return applyRules(kOfEcKey, key, node, answerOfAnyKey); }

template <size_t N>
Status formatEcKeyAttr(const TraceScope& trace, const AttributeRule<Key> (&rules)[N], Key key, ATT_NODE& node) {
  trace.hex("handle", key.handle);
  return traceAnswer(trace, node, [&] {
    // The card's family is checked before the tables, so a .NET card refuses even constants such
    // as CKA_CLASS.
    return key.token.osr.isNet ? CKR_OBJECT_HANDLE_INVALID : applyRules(rules, key, node, answerOfEcKey);
  });
}

}  // namespace

// Constants are answered without a card lookup. Only a rule that looks the key up can notice that
// the container holds another kind.
Status osr_formatRsaPubKeyAttr(TOKEN_CONTEXT& token, EngineHandle handle, ATT_NODE& node) {
  return applyRules(kOfRsaPublicKey, {token, handle}, node, osr_formatRsaKeyAttr);
}

Status osr_formatRsaPrvKeyAttr(TOKEN_CONTEXT& token, EngineHandle handle, ATT_NODE& node) {
  return applyRules(kOfRsaPrivateKey, {token, handle}, node, osr_formatRsaKeyAttr);
}

// The temporary TraceScope lives until the end of the return expression, so it spans the whole
// answer.
Status osr_formatEccPubKeyAttr(TOKEN_CONTEXT& token, EngineHandle handle, ATT_NODE& node) {
  return formatEcKeyAttr(TraceScope(kFormatModule), kOfEcPublicKey, {token, handle}, node);
}

Status osr_formatECCPrvKeyAttr(TOKEN_CONTEXT& token, EngineHandle handle, ATT_NODE& node) {
  return formatEcKeyAttr(TraceScope(kFormatModule), kOfEcPrivateKey, {token, handle}, node);
}

}  // namespace vornik
