#include "minidriver/private_key_entries.h"

#include "crypto/rsa_padding.h"
#include "minidriver/caller.h"
#include "minidriver/card_call.h"
#include "minidriver/certificate_hook.h"
#include "minidriver/key_kinds.h"
#include "minidriver/key_trace.h"
#include "minidriver/object_lookup.h"
#include "minidriver/signing.h"
#include "ostrel/objects/key_spec.h"
#include "pkcs11/policy/crypto_policy.h"

namespace vornik {
namespace {

void traceSigningInfo(const Trace& trace, CARD_SIGNING_INFO& info) {
  trace.dec("dwVersion", info.dwVersion).dec("bContainerIndex", info.bContainerIndex).dec("dwKeySpec", info.dwKeySpec);
  trace.hex("dwSigningFlags", info.dwSigningFlags).hex("aiHashAlg", info.aiHashAlg);
  if (info.dwVersion == CARD_SIGNING_INFO_CURRENT_VERSION && isReadable(&info, sizeof(info))) {
    trace.hex("dwPaddingType", info.dwPaddingType);
  }
}

// A cryptogram, then what is made of it.
using RsaBlock = SecretBytes<MAX_RSA_MODULUS_LEN>;

Status decryptInPlace(PKCS_OBJECT& key, const Mechanism& mechanism, RsaBlock& block) {
  size_t length = 0;
  const MutableBytes room = block.storage().first(block.size());
  TRY(key.token.engine->cryptFinal(key.token, key.engineHandle, mechanism, false, block, room, length));
  if (mechanism.type == CKM_RSA_X_509 && length != block.size()) return CKR_DEVICE_ERROR;
  return block.resize(length);
}

Status decryptPkcs1(PKCS_OBJECT& key, uint32_t hwDecrypt, RsaBlock& block) {
  if (hwDecrypt & (kHwPkcs1 | kHwPkcs1Padding)) return decryptInPlace(key, {.type = CKM_RSA_PKCS}, block);
  ByteView plain;
  TRY(decryptInPlace(key, {.type = CKM_RSA_X_509}, block));
  TRY(rsaPkcs1Type2Unpad(block, plain));
  return block.assign(plain);
}

Status decryptOaep(PKCS_OBJECT& key, uint32_t hwDecrypt, const void* paddingInfo, RsaBlock& block) {
  if (!(hwDecrypt & kHwOaep)) return kScardUnsupportedFeature;
  Mechanism mechanism{.type = CKM_RSA_PKCS_OAEP};
  if (const auto* const padding = static_cast<const BCRYPT_OAEP_PADDING_INFO*>(paddingInfo)) {
    TRY(requireParameter(isReadable(padding, sizeof(*padding)) && padding->cbLabel == 0));
    TRY(cmHashOfName(padding->pszAlgId, mechanism.hash));
    mechanism.mgfHash = mechanism.hash;
  }
  return decryptInPlace(key, mechanism, block);
}

Status decrypt(PKCS_OBJECT& key, DWORD padding, const void* paddingInfo, RsaBlock& block) {
  if (padding == CARD_PADDING_NONE) return decryptInPlace(key, {.type = CKM_RSA_X_509}, block);
  KEY_SIZE_INFO sizes;
  TRY(cryptoPolicyGetObjectKeySizes(key, sizes));
  if (padding == CARD_PADDING_PKCS1) return decryptPkcs1(key, sizes.hwDecrypt, block);
  return decryptOaep(key, sizes.hwDecrypt, paddingInfo, block);
}

Status paddingOf(const CARD_RSA_DECRYPT_INFO& info, DWORD& padding) {
  if (info.dwVersion > CARD_RSA_KEY_DECRYPT_INFO_CURRENT_VERSION) return kErrRevisionMismatch;
  padding = info.dwVersion == CARD_RSA_KEY_DECRYPT_INFO_VERSION_TWO ? info.dwPaddingType : CARD_PADDING_NONE;
  return requireParameter(padding == CARD_PADDING_NONE || padding == CARD_PADDING_PKCS1 ||
                          padding == CARD_PADDING_OAEP);
}

Status decryptData(PkcsToken& token, CARD_RSA_DECRYPT_INFO& info, DWORD padding, MutableBytes data) {
  PKCS_OBJECT* key = nullptr;
  size_t bits = 0;
  TRY(cmGetKeyForUse(token, info.bContainerIndex, false, key));
  TRY(cmReadKeyBits(*key, bits));
  if (data.size() < bits / 8) return kScardInsufficientBuffer;

  RsaBlock block;
  TRY(block.assign(data.first(bits / 8)));
  toolReverseBytes(block);
  TRY(decrypt(*key, padding, info.pPaddingInfo, block));
  TRY(ByteWriter(data).reversed(block).status());
  info.cbData = static_cast<DWORD>(block.size());
  return kOk;
}

}  // namespace

DWORD WINAPI CardSignData(PCARD_DATA card, PCARD_SIGNING_INFO pInfo) {
  const CardCall call(kRsaModule, card);
  return call.run(Refresh::kAlways, [&](PkcsToken& token) {
    MutableBytes data;
    TRY(requireParameter(isWritable(pInfo, offsetof(CARD_SIGNING_INFO, pPaddingInfo))));
    TRY(callerBuffer(pInfo->pbData, pInfo->cbData, data));
    traceSigningInfo(call, *pInfo);

    const DWORD keySpec = pInfo->dwKeySpec;
    TRY(cmIsEccKeySpec(keySpec) ? cmSignDataEcc(token, *pInfo, data) : cmSignDataRsa(token, *pInfo, data));
    setSidFromCertificate(token, isSignatureSpec(static_cast<KeySpec>(keySpec)), pInfo->bContainerIndex);
    return kOk;
  });
}

DWORD WINAPI CardRSADecrypt(PCARD_DATA card, PCARD_RSA_DECRYPT_INFO pInfo) {
  const CardCall call(kRsaModule, card);
  return call.run(Refresh::kAlways, [&](PkcsToken& token) {
    MutableBytes data;
    DWORD padding = 0;
    TRY(requireWritable(pInfo));
    TRY(callerBuffer(pInfo->pbData, pInfo->cbData, data));
    TRY(requireParameter(pInfo->dwKeySpec == AT_KEYEXCHANGE));
    TRY(paddingOf(*pInfo, padding));
    call.dec("pInfo->bContainerIndex", pInfo->bContainerIndex).dec("pInfo->dwKeySpec", pInfo->dwKeySpec);
    call.dec("pInfo->cbData", pInfo->cbData).hex("padding", padding).message("Input");
    return decryptData(token, *pInfo, padding, data);
  });
}

}  // namespace vornik
