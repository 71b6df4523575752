/*
 * Checks what a caller asks of a key pair and passes it on to the functions that do the work, each
 * call in its own trace scope. Signing and decrypting share a path: the key is looked up, a touch
 * notice is raised if the key needs one, the card's format is checked, and only then is the
 * mechanism turned into a hash and a padding. Making a key pair and ECDH start with the format
 * check, and ECDH also makes sure of the user's login.
 */
#include "ostrel/objects/key_operations.h"

#include "crypto/curves.h"
#include "crypto/rsa.h"
#include "ostrel/keys/key_id.h"
#include "ostrel/keys/key_queries.h"
#include "ostrel/keys/new_key.h"
#include "ostrel/keys/private_key.h"
#include "ostrel/objects/object_trace.h"
#include "ostrel/roles/login.h"
#include "ostrel/roles/login_handlers.h"
#include "ostrel/ui/notices.h"
#include "pkcs11/object/constants.h"
#include "tool/base/table.h"

namespace vornik {
namespace {

struct DecryptionMode {
  uint32_t mechanism;
  Padding padding;
};

// The mechanisms that decrypt accepts. One without a row gives CKR_MECHANISM_INVALID.
constexpr DecryptionMode kDecryptionModes[] = {
    {CKM_RSA_PKCS, Padding::kPkcs1},
    {CKM_RSA_X_509, Padding::kRaw},
    {CKM_RSA_PKCS_PSS, Padding::kPss},
    {CKM_RSA_PKCS_OAEP, Padding::kOaep},
};

// The cards mask with the message's hash, salt with as many bytes as that has, and take no label. `oaepDefault` stands
// for a hash that they do not know.
Status hashOfMechanism(const Mechanism& mechanism, HashCode oaepDefault, HashCode& code) {
  const CardHash* const hash = cardHashOfMechanism(mechanism.hash);
  const bool oneHash = mechanism.hash == mechanism.mgfHash;
  // Stays so for PKCS #1 v1.5 and raw RSA, whose hash, salt and label fields are not looked at.
  code = HashCode::kNone;
  if (mechanism.type == CKM_RSA_PKCS_PSS) {
    // Where the cards know SHA-256, it passes with SHA-256 as the mask's hash and a salt of 32
    // bytes. A salt of 20 is refused, and so is a mask with SHA-1.
    if (!oneHash || !hash || mechanism.saltLength != hash->size) return CKR_MECHANISM_PARAM_INVALID;
    code = hash->code;
  } else if (mechanism.type == CKM_RSA_PKCS_OAEP) {
    if (!oneHash || mechanism.labelLength != 0) return CKR_MECHANISM_PARAM_INVALID;
    code = hash ? hash->code : oaepDefault;
  }
  return kOk;
}

// The notice has to be up before use runs, because the card waits for the touch in there.
// touched() is reached only after success; on a failure the optional just destroys the notice. A
// key without touch protection builds none.
template <class Use>
Status usePrivateKey(TOKEN_CONTEXT& token, EngineHandle handle, Use use) {
  CardKey key;
  TRY(keyOfHandle(token, handle, key));
  std::optional<TouchNotice> notice;
  if (osr_isKeyProtectedTS(token, key.keyId)) notice.emplace(token);
  TRY(osr_checkValidFormatInternal(token));
  TRY(use());
  if (notice) notice->touched();
  return kOk;
}

Status sign(TOKEN_CONTEXT& token, EngineHandle key, const Mechanism& mechanism, ByteView in, MutableBytes out,
            size_t& length) {
  HashCode hash = HashCode::kNone;
  TRY(hashOfMechanism(mechanism, HashCode::kSha1, hash));
  // PSS signs a finished hash, so the input must be as long as that hash. Comparing with the salt
  // is enough, since hashOfMechanism has just made sure that both have one length: with SHA-256,
  // 32 bytes pass and 20 give CKR_DATA_LEN_RANGE.
  if (mechanism.type == CKM_RSA_PKCS_PSS && in.size() != mechanism.saltLength) return CKR_DATA_LEN_RANGE;
  return osr_Sign(token, key, mechanism.type, hash, in, out, length);
}

Status decrypt(TOKEN_CONTEXT& token, EngineHandle key, const Mechanism& mechanism, ByteView in, MutableBytes out,
               size_t& length) {
  HashCode hash = HashCode::kNone;
  // With kNone as the default, an OAEP hash that the cards do not know is passed on as kNone
  // instead of being refused here.
  TRY(hashOfMechanism(mechanism, HashCode::kNone, hash));
  const DecryptionMode* const mode = findRow(kDecryptionModes, mechanism.type, &DecryptionMode::mechanism);
  if (!mode) return CKR_MECHANISM_INVALID;

  Buffer plain;
  TRY(osr_PrivateKeyDecrypt(token, {key, mode->padding, hash, in}, false, plain));
  // Set before the copy, so that a caller with too small a buffer learns the size. The decryption
  // is done by then and the plain text is not kept, so another call decrypts again.
  length = plain.size();
  return copyBytes(plain, out) == kOk ? kOk : CKR_BUFFER_TOO_SMALL;
}

}  // namespace

Status osr_genKeyPairRsa(TOKEN_CONTEXT& token, size_t bits, ATT_TEMPLATE& privateKey, uint32_t publicExponent,
                         KeyPairHandles& created) {
  return TraceScope(kHandlerModule).run([&] {
    TRY(osr_checkValidFormatInternal(token));
    return osr_genKeyPair(token, false, bits, privateKey, publicExponent, created);
  });
}

Status osr_genKeyPairEcc(TOKEN_CONTEXT& token, const char* curveOid, ATT_TEMPLATE& privateKey,
                         KeyPairHandles& created) {
  return TraceScope(kHandlerModule).run([&] {
    TRY(osr_checkValidFormatInternal(token));
    // The exponent only fills a parameter that both algorithms share; an elliptic-curve key has
    // none.
    return osr_genKeyPair(token, true, eccCurveBitsFromOid(curveOid), privateKey, kRsaDefaultExponent, created);
  });
}

Status osr_execECDH(TOKEN_CONTEXT& token, EngineHandle key, const char* curveOid, ByteView peerPoint, MutableBytes out,
                    size_t& length) {
  const TraceScope trace(kHandlerModule);
  trace.hex("handle", key).str("curve", curveOid);
  return trace.run([&] {
    TRY(osr_checkValidFormatInternal(token));
    // Follows the format check, so no login is tried on a card that fails it. The role is the
    // user's, whatever role the key has.
    TRY(osr_ensureLoginRole(token, ROLES_PIN_USER, Ensure::kLogin));
    return osr_constructDHAgreement(token, key, peerPoint, out, length);
  });
}

Status osr_signFinal(TOKEN_CONTEXT& token, EngineHandle key, const Mechanism& mechanism, ByteView in, MutableBytes out,
                     size_t& length) {
  const TraceScope trace(kHandlerModule);
  trace.hex("objectID", key)
      .integer("mechanism", kTraceHex | kTraceTagMechanism, mechanism.type)
      .dec("inLen", in.size())
      .dec("outLen", out.size());
  return trace.run(
      [&] { return usePrivateKey(token, key, [&] { return sign(token, key, mechanism, in, out, length); }); });
}

Status osr_cryptFinal(TOKEN_CONTEXT& token, EngineHandle key, const Mechanism& mechanism, bool encrypt, ByteView in,
                      MutableBytes out, size_t& length) {
  const TraceScope trace(kHandlerModule);
  trace.hex("objectID", key)
      .flag("encrypt", encrypt)
      .integer("mechanism", kTraceHex | kTraceTagMechanism, mechanism.type)
      .dec("inLen", in.size());
  return trace.run([&] {
    return usePrivateKey(token, key, [&] {
      // Refused only in here, so a bad handle or a failed format check is reported first.
      return encrypt ? CKR_FUNCTION_NOT_SUPPORTED : decrypt(token, key, mechanism, in, out, length);
    });
  });
}

}  // namespace vornik
