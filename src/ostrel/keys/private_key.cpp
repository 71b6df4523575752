/*
 * Carries out private-key operations by bringing each mechanism to a form that the card takes, and
 * then logs out roles whose PIN may not stay in use. osr_Sign sends a mechanism through signBy
 * either to the hash path, which ends in osr_PrivateKeySign, or to the block path, which ends in
 * osr_PrivateKeyDecrypt and splits there by card type. Key agreement goes to the card directly.
 * Helpers take KeyOperation by value where they change its padding, hash or input, so the caller's
 * copy stays as it was.
 */
#include "ostrel/keys/private_key.h"

#include "crypto/rsa.h"
#include "crypto/rsa_padding.h"
#include "ostrel/channel/applet_version.h"
#include "ostrel/channel/mutual_auth.h"
#include "ostrel/keys/key_commands.h"
#include "ostrel/keys/security_operations.h"
#include "ostrel/net/net_keys.h"
#include "ostrel/objects/handles.h"
#include "ostrel/roles/links.h"
#include "ostrel/roles/login.h"
#include "ostrel/roles/logout.h"
#include "ostrel/roles/pin_info.h"
#include "ostrel/roles/verify.h"
#include "pkcs11/object/constants.h"
#include "property/property.h"
#include "tool/base/scope_exit.h"
#include "tool/base/table.h"

namespace vornik {
namespace {

// The mechanisms that name their hash.
struct HashedMechanism {
  uint32_t type;
  Padding padding;
  HashCode hash;
};

// A mechanism that is neither here nor in the switch of signBy ends as CKR_MECHANISM_INVALID. The
// input of these rows is already the hash and goes on without a change.
constexpr HashedMechanism kHashedMechanisms[] = {
    {CKM_SHA1_RSA_PKCS_PSS, Padding::kPss, HashCode::kSha1},
    {CKM_SHA256_RSA_PKCS_PSS, Padding::kPss, HashCode::kSha256},
    {CKM_SHA384_RSA_PKCS_PSS, Padding::kPss, HashCode::kSha384},
    {CKM_SHA512_RSA_PKCS_PSS, Padding::kPss, HashCode::kSha512},
    {CKM_ECDSA_SHA1, Padding::kNone, HashCode::kSha1},
};

// It must not be zero: whoever removes the padding takes the first zero byte after the block type
// as its end.
constexpr uint8_t kRebuiltFill = 0x11;

// The operation has been done or refused, and a failed logout cannot undo either.
void logOutAfterUse(TOKEN_CONTEXT& token, EngineHandle handle, const CardKey& key) {
  ignoreStatus(osr_checkLogoutAfterUse(token, handle, key.role));
}

// Puts a padding in place of the one that the card removed, for a caller that will remove it itself.
Status rebuildEncryptionBlock(ByteView plain, size_t size, Buffer& block) {
  // With a 256-byte block and 32 bytes of plain text, 35 bytes are spoken for: 2 of block type, 1
  // separator and the text. The other 221 are fill.
  const size_t unfilled = sizeof(kEncryptionBlockType) + 1 + plain.size();
  // This also keeps `size - unfilled` below from wrapping around when the plain text is too long
  // for the block.
  if (unfilled + kMinPkcs1Fill > size) return CKR_DEVICE_ERROR;
  return block.build(
      [&](ByteWriter& out) { out.u16be(kEncryptionBlockType).fill(kRebuiltFill, size - unfilled).u8(0).bytes(plain); });
}

// An MD card signs a hash and not a padded block. For PSS the input is that hash already;
// otherwise it is taken back out of the block that the caller padded.
Status mdSignBlock(TOKEN_CONTEXT& token, const CardKey& key, const KeyOperation& operation, Buffer& signature) {
  SignRequest request{.data = {}, .fromRawBlock = true, .swys = operation.swys};
  if (operation.padding == Padding::kPss) {
    TRY(hashDataFor(Padding::kPss, operation.hash, false, operation.in, request.data));
  } else {
    TRY(hashDataOfBlock(operation.in, vkPropGetIntValue(kPropToleranceHashOid) != 0, request.data));
  }
  return signOnCard(token, key, request, signature);
}

Status mdDecryptBlock(TOKEN_CONTEXT& token, const CardKey& key, const KeyOperation& operation, Buffer& result) {
  Buffer plain;
  TRY(decipherOnCard(token, key, decipherReference(operation.padding, operation.hash), operation.in, plain));
  // The caller of a raw decryption expects a block as long as the cryptogram, so the padding is
  // built anew around the plain text.
  if (operation.padding == Padding::kRaw) return rebuildEncryptionBlock(plain, operation.in.size(), result);
  result = std::move(plain);
  return kOk;
}

// Runs `use(const CardKey&)` on the key of an RSA block operation.
template <class Use>
Status withBlockKey(TOKEN_CONTEXT& token, const KeyOperation& operation, Use use) {
  CardKey key;
  TRY(keyOfHandle(token, operation.handle, key));
  // A PSS input is a hash and so is shorter than the modulus. Any other input must fill it: 256
  // bytes for a 2048-bit key.
  const bool fits = operation.padding == Padding::kPss || operation.in.size() == key.byteSize();
  const Status rv = fits ? use(key) : CKR_DATA_LEN_RANGE;
  // Reached after success, failure and a wrong length alike; only a handle without a key returns
  // earlier. The status of the operation is the one returned.
  logOutAfterUse(token, operation.handle, key);
  return rv;
}

Status osrmd_PrivateKeyDecrypt(TOKEN_CONTEXT& token, const KeyOperation& operation, bool sign, Buffer& result) {
  const TraceScope trace(kKeysModule);
  trace.handle("handle", operation.handle).dec("algo", operation.hash).dec("paddingType", operation.padding);
  trace.flag("sign", sign);
  // PSS is a signature scheme, so it goes to the signing side even if `sign` is not set.
  const auto perform = sign || operation.padding == Padding::kPss ? mdSignBlock : mdDecryptBlock;
  return trace.run([&] {
    return withBlockKey(token, operation, [&](const CardKey& key) { return perform(token, key, operation, result); });
  });
}

Status osrnet_PrivateKeyDecrypt(TOKEN_CONTEXT& token, const KeyOperation& operation, Buffer& result) {
  const TraceScope trace(kKeysModule);
  trace.handle("handle", operation.handle).dec("algo", operation.hash);
  return trace.run([&] {
    return withBlockKey(token, operation, [&](const CardKey& key) {
      // The call below gets the key's number and spec but not its role, so the login has to be
      // made here.
      TRY(osr_ensureLoginRole(token, key.role, Ensure::kLogin));
      return osrnet_realPrivateKeyDecrypt(token, key.keyId, key.keySpec, operation.in, result);
    });
  });
}

Status signBlock(TOKEN_CONTEXT& token, Padding padding, KeyOperation operation, Buffer& signature) {
  operation.padding = padding;
  return osr_PrivateKeyDecrypt(token, operation, true, signature);
}

// Pads on the host, since the block path wants input of the modulus's length. The 51-byte
// DigestInfo of SHA-256 becomes a block of 256 bytes for a 2048-bit key. On an MD card mdSignBlock
// then takes the DigestInfo out again.
Status signPkcs1(TOKEN_CONTEXT& token, const CardKey& key, KeyOperation operation, Buffer& signature) {
  Buffer block;
  TRY(block.allocate(key.byteSize()));
  TRY(rsaPkcs1Type1Pad(operation.in, block));
  // From here on the input is a view of `block`, which must live until the signature is made.
  operation.in = block;
  return signBlock(token, token.osr.isNet ? Padding::kPkcs1 : Padding::kRaw, operation, signature);
}

Status signHash(TOKEN_CONTEXT& token, const CardKey& key, const KeyOperation& operation, Buffer& signature) {
  // Refused before any command is sent. signEcdsa avoids SHA-1 at this level by choosing a longer
  // hash.
  if (operation.hash == HashCode::kSha1 && isFipsLevel3(token.osr) && isApplet43(token.osr)) {
    return CKR_MECHANISM_INVALID;
  }
  TRY(osr_PrivateKeySign(token, operation, signature));
  logOutAfterUse(token, operation.handle, key);
  return kOk;
}

// This mechanism does not name its hash, so the length of the input decides: 32 bytes select the
// card's hash of 32 bytes. If no length matches, the hash that the caller gave stays.
Status signPss(TOKEN_CONTEXT& token, const CardKey& key, KeyOperation operation, Buffer& signature) {
  operation.padding = Padding::kPss;
  for (const CardHash& hash : cardHashes()) {
    if (hash.size == operation.in.size()) operation.hash = hash.code;
  }
  return signHash(token, key, operation, signature);
}

// The card takes only inputs of the size of a hash that it knows. To ECDSA, leading zeros make no difference.
Status signEcdsa(TOKEN_CONTEXT& token, const CardKey& key, KeyOperation operation, Buffer& signature) {
  // The first hash that is long enough wins, so the order of cardHashes decides. An input of 28
  // bytes gets 4 zeros in front for a 32-byte hash. On a card of FIPS level 3 SHA-1 is passed
  // over, so even 20 bytes go to a longer one, with 12 zeros if that has 32.
  for (const CardHash& hash : cardHashes()) {
    if (hash.size < operation.in.size() || (hash.code == HashCode::kSha1 && isFipsLevel3(token.osr))) continue;
    ByteArray<kMaxDigestSize> padded{};
    operation.in = ByteWriter(padded).fill(0, hash.size - operation.in.size()).bytes(operation.in).written();
    // This names the length that the card sees and not the hash by which the data was made.
    operation.hash = hash.code;
    return signHash(token, key, operation, signature);
  }
  // The input is longer than every hash of the card. It is not cut down.
  return CKR_DATA_LEN_RANGE;
}

Status signBy(TOKEN_CONTEXT& token, const CardKey& key, uint32_t mechanism, KeyOperation operation, Buffer& signature) {
  switch (mechanism) {
    case CKM_RSA_PKCS: return signPkcs1(token, key, operation, signature);
    case CKM_RSA_X_509: return signBlock(token, Padding::kRaw, operation, signature);
    case CKM_RSA_PKCS_OAEP: return signBlock(token, Padding::kOaep, operation, signature);
    case CKM_RSA_PKCS_PSS: return signPss(token, key, operation, signature);
    case CKM_ECDSA: return signEcdsa(token, key, operation, signature);
    default: break;
  }
  // From here on the mechanism itself fixes the hash, and the caller's `hash` is overwritten.
  const HashedMechanism* const row = findRow(kHashedMechanisms, mechanism, &HashedMechanism::type);
  if (!row) return CKR_MECHANISM_INVALID;
  operation.padding = row->padding;
  operation.hash = row->hash;
  return signHash(token, key, operation, signature);
}

// A role that the card has logged out by itself is included: its cached PIN must not sign again.
Status needsLogout(TOKEN_CONTEXT& token, ROLES role, bool& needed) {
  bool inLogin = false;
  ROLE_INFO info;
  TRY(osr_isInLogin(token, role, inLogin));
  if (inLogin) TRY(osr_getStoredRoleInfo(token, role, info));
  // `info` is filled only for a role in login; for the others the first test decides and it is not
  // read.
  needed = !inLogin || (info.cache_type == kPinCacheAlwaysPrompt && !isCachePolicyFixed(role));
  return kOk;
}

}  // namespace

Status osr_Sign(TOKEN_CONTEXT& token, EngineHandle handle, uint32_t mechanism, HashCode hash, ByteView in,
                MutableBytes out, size_t& length, ATT_TEMPLATE* swys) {
  const TraceScope trace(kKeysModule);
  trace.handle("objectID", handle).dec("inLen", in.size()).dec("outLen", out.size());
  return trace.run([&] {
    CardKey key;
    Buffer signature;
    TRY(keyOfHandle(token, handle, key));
    TRY(signBy(token, key, mechanism, {handle, Padding::kNone, hash, in, swys}, signature));
    // Checked against the key, so that an answer of the wrong length is never passed on as a
    // signature.
    if (signature.size() != key.signatureSize()) return CKR_DEVICE_ERROR;
    // Set before the size test, so with CKR_BUFFER_TOO_SMALL the caller learns the length needed.
    // By then the key has been used, and a second call signs again.
    length = signature.size();
    return signature.size() > out.size() ? CKR_BUFFER_TOO_SMALL : copyBytes(signature, out);
  });
}

Status osr_PrivateKeySign(TOKEN_CONTEXT& token, const KeyOperation& operation, Buffer& signature) {
  const TraceScope trace(kKeysModule);
  trace.handle("handle", operation.handle).dec("paddingType", operation.padding).dec("algo", operation.hash);
  return trace.run([&] {
    // Declared first so that the channel is closed on every way out, failures included.
    const ScopeExit closeChannel([&] { osr_closeSM(token); });
    CardKey key;
    SignRequest request{.data = {}, .swys = operation.swys};
    TRY(keyOfHandle(token, operation.handle, key));
    TRY(hashDataFor(operation.padding, operation.hash, key.isEcc, operation.in, request.data));
    return signOnCard(token, key, request, signature);
  });
}

// A net card is not told whether this is a signature, as RSA uses the private key in the same way
// for both.
Status osr_PrivateKeyDecrypt(TOKEN_CONTEXT& token, const KeyOperation& operation, bool sign, Buffer& result) {
  return token.osr.isNet ? osrnet_PrivateKeyDecrypt(token, operation, result)
                         : osrmd_PrivateKeyDecrypt(token, operation, sign, result);
}

Status osr_constructDHAgreement(TOKEN_CONTEXT& token, EngineHandle handle, ByteView peerPoint, MutableBytes out,
                                size_t& length) {
  const TraceScope trace(kKeysModule.api());
  trace.handle("handle", handle).dec("qLen", peerPoint.size()).dec("outLen", out.size());
  return trace.run([&] {
    CardKey key;
    Buffer secret;
    // The spec is left open, so an RSA key is found as well and can be refused by the next line.
    TRY(osr_getKeyId(token, ContainerUse::kUsed, kSpecAny, handleIndex(handle), key));
    if (!key.isEcc) return CKR_ARGUMENTS_BAD;
    TRY(agreeOnCard(token, key, peerPoint, secret));
    // `length` is set only if the secret has been copied.
    if (copyBytes(secret, out) != kOk) return CKR_HOST_MEMORY;
    length = secret.size();
    return kOk;
  });
}

// `handle` serves the trace alone; the decision rests on the role, which is why 0 will do for a
// key that was not made.
Status osr_checkLogoutAfterUse(TOKEN_CONTEXT& token, EngineHandle handle, ROLES role) {
  const TraceScope trace(kKeysModule);
  trace.handle("handle", handle).hex("role", role);
  return trace.run([&] {
    bool needed = false;
    TRY(needsLogout(token, role, needed));
    if (!needed) return kOk;

    PIN_LINK_REC link;
    // A link that cannot be read counts as no link, so the role itself is still logged out.
    if (osr_pinLinkGetRoleLink(token, role, link) != kOk || !link.exists()) return osr_LogoutRole(token, role);
    const Status source = osr_LogoutRole(token, link.sourceRole);
    // Both logouts run whatever the first gives, so a failure at the source does not leave the
    // target logged in. The first failure is returned.
    return firstFailure(source, osr_LogoutRole(token, link.targetRole));
  });
}

}  // namespace vornik
