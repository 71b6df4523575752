/*
 * Works out, from the templates of a key pair, which PKCS#11 users have to be logged in before the
 * pair is created, generated or imported. The private template is first boiled down to a role, a
 * type, a size and a usage. From these the code looks for a second role beside the user, on a CC
 * card by searching for a static key that fits. The caller's list is written at the very end, so a
 * refusal leaves it as it was.
 */
#include "ostrel/roles/operation_roles.h"

#include "crypto/curves.h"
#include "ostrel/objects/object_trace.h"
#include "ostrel/objects/static_keys.h"
#include "ostrel/roles/role_ids.h"
#include "ostrel/roles/role_trace.h"
#include "pkcs11/object/template.h"
#include "tool/der/ec_encoding.h"

namespace vornik {
namespace {

struct KeyKind {
  bool isEc = false;
  size_t bits = 0;
  bool signatureOnly = false;
  ROLES role = ROLES_NONE;
};

// Zero means that no size was found, and describeKey refuses the key for it. An imported EC key
// names its curve in the private template, other EC keys in the public one. An RSA key that is not
// being generated is measured by its modulus: 256 bytes make 2048 bits.
size_t keySizeOf(uint32_t operation, bool isEc, const ATT_TEMPLATE& privateKey, const ATT_TEMPLATE* publicKey) {
  if (isEc) {
    const ATT_TEMPLATE* const key = operation == kOperationImportKey ? &privateKey : publicKey;
    return key ? eccCurveBitsFromOid(derFindCurveOid(tmplGetBytes(*key, CKA_EC_PARAMS))) : 0;
  }
  if (operation == kOperationGenerateKeyPair) return publicKey ? tmplGetULong(*publicKey, CKA_MODULUS_BITS) : 0;
  return 8 * tmplGetBytes(privateKey, CKA_MODULUS).size();
}

Status describeKey(uint32_t operation, const ATT_TEMPLATE& privateKey, const ATT_TEMPLATE* publicKey, KeyKind& key) {
  const CK_USER_TYPE user = tmplGetULong(privateKey, VKCKA_PIN_ROLE_ID, CKU_USER);
  key.role = osr_roleFromUserType(user);
  if (key.role == ROLES_NONE) {
    kTrace.hex("user", user);
    return refuse(CKR_TEMPLATE_INCONSISTENT, "Invalid user type");
  }
  // CKK_RSA is 0, so a template without a key type has to read as some other number, or it would
  // pass for RSA.
  const uint32_t keyType = tmplGetULong(privateKey, CKA_KEY_TYPE, UINT32_MAX);
  if (tmplGetULong(privateKey, CKA_CLASS) != CKO_PRIVATE_KEY || (keyType != CKK_RSA && keyType != CKK_EC)) {
    return CKR_TEMPLATE_INCONSISTENT;
  }

  const auto can = [&](uint32_t usage) { return tmplGetULong(privateKey, usage) != 0; };
  // A single further usage, such as decryption, turns the search for a static key to the exchange
  // keys.
  key.signatureOnly = can(CKA_SIGN) && !can(CKA_DECRYPT) && !can(CKA_UNWRAP) && !can(CKA_DERIVE);
  key.isEc = keyType == CKK_EC;
  key.bits = keySizeOf(operation, key.isEc, privateKey, publicKey);
  return key.bits != 0 ? kOk : CKR_ATTRIBUTE_VALUE_INVALID;
}

// The role that is needed besides the user, or ROLES_NONE.
Status findSecondRole(TOKEN_CONTEXT& token, const KeyKind& key, ROLES& role) {
  // Without CC the template alone decides. An administrator's key gets no second role here, and so
  // fails the role check in osr_getOperationLoginRole.
  if (!token.osr.isCC) {
    role = key.role == ROLES_PIN_USER || key.role == ROLES_PIN_ADMIN ? ROLES_NONE : key.role;
    return kOk;
  }
  STATIC_KEY_INFO staticKey;
  const StaticKeyFilter filter{.keySpec = kSpecNone,
                               .isEc = key.isEc,
                               .keyUsage = key.signatureOnly ? kUsageSignature : kUsageExchange,
                               .keySize = key.bits,
                               .roleId = key.role == kSignRole ? std::optional(kSignRole) : std::nullopt};
  TRY(allowStatus(kErrNotFound, osr_getStaticKeyBy(token, filter, staticKey)));
  // Both conditions count. A key for kSignRole that may also decrypt ends with ROLES_NONE and is
  // then refused by the caller, while a signature key of the user can still need kSignRole.
  role = staticKey.roleId == kSignRole && key.signatureOnly ? kSignRole : ROLES_NONE;
  return kOk;
}

}  // namespace

Status osr_getOperationLoginRole(TOKEN_CONTEXT& token, uint32_t operation, const ATT_TEMPLATE& privateKey,
                                 const ATT_TEMPLATE* publicKey, Vector<CK_USER_TYPE>& roles) {
  const TraceScope trace(kHandlerModule);
  trace.record("tPrv", privateKey, tmplTracePrinter).dec("operation", operation);
  if (publicKey) trace.record("tPub", *publicKey, tmplTracePrinter);
  return trace.run([&] {
    if (operation != kOperationCreateKey && operation != kOperationGenerateKeyPair &&
        operation != kOperationImportKey) {
      return kErrWrongState;
    }
    KeyKind key;
    TRY(describeKey(operation, privateKey, publicKey, key));
    ROLES second = ROLES_NONE;
    TRY(findSecondRole(token, key, second));
    if (key.role != ROLES_PIN_USER && key.role != second) return CKR_ATTRIBUTE_VALUE_INVALID;

    Vector<CK_USER_TYPE> needed;
    TRY(needed.pushBack(CKU_USER));
    if (second != ROLES_NONE) TRY(needed.pushBack(osr_roleToUserType(second)));
    roles = std::move(needed);
    trace.dec("*size", roles.size());
    return kOk;
  });
}

}  // namespace vornik
