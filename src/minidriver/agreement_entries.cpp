#include "minidriver/agreement_entries.h"

#include "minidriver/caller.h"
#include "minidriver/card_call.h"
#include "minidriver/key_blobs.h"
#include "minidriver/key_derivation.h"
#include "minidriver/key_kinds.h"
#include "minidriver/key_trace.h"
#include "minidriver/login.h"
#include "minidriver/object_lookup.h"
#include "tool/host/process.h"

namespace vornik {
namespace {

using SharedSecret = SecretBytes<kMaxEcCoordinateSize>;

struct KdfName {
  std::wstring_view name;
  DWORD flags;
  Kdf kdf;
};

constexpr KdfName kKdfNames[] = {
    {BCRYPT_KDF_HASH, 0, Kdf::kHash},
    {BCRYPT_KDF_HMAC, 0, Kdf::kHmac},
    {BCRYPT_KDF_HMAC, KDF_USE_SECRET_AS_HMAC_KEY_FLAG, Kdf::kHmacWithSecret},
    {BCRYPT_KDF_TLS_PRF, 0, Kdf::kTlsPrf},
    {BCRYPT_KDF_SP80056A_CONCAT, 0, Kdf::kSp80056aConcat},
};

KeyAgreement* findAgreement(const PkcsToken& token, unsigned index) {
  return token.agreements.find([index](const KeyAgreement& agreement) { return agreement.index == index; });
}

Status freeAgreementIndex(const PkcsToken& token, uint8_t& index) {
  for (unsigned candidate = 1; candidate <= UINT8_MAX; ++candidate) {
    if (findAgreement(token, candidate)) continue;
    index = static_cast<uint8_t>(candidate);
    return kOk;
  }
  return kScardNoMemory;
}

// The one that the engine will use: the exchange key, or in a container without one the signature key.
Status findAgreementKey(PkcsToken& token, uint8_t index, PKCS_OBJECT*& key) {
  Status rv = cmPkiGetKey(token, index, false, key);
  if (rv == kScardNoKeyContainer) rv = cmPkiGetKey(token, index, true, key);
  return rv == kScardNoKeyContainer ? kScardInvalidParameter : rv;
}

Status requireCurve(PKCS_OBJECT& key, const EC_CURVE_INFO& wanted) {
  bool isEcc = false;
  const EC_CURVE_INFO* curve = nullptr;
  TRY(cmIsEccKey(key, isEcc));
  if (isEcc) TRY(cmEccGetCurveBits(key, curve));
  return requireParameter(curve == &wanted);
}

Status agree(PKCS_OBJECT& key, const EccBlob& peer, KeyAgreement& agreement) {
  PkcsToken& token = key.token;
  if (!token.engine->execECDH) return kScardUnsupportedFeature;
  SharedSecret secret;
  size_t length = 0;
  agreement.curveOid = peer.curve->oid.data();
  TRY(secret.resize(peer.curve->bytes()));
  TRY(token.engine->execECDH(token, key.engineHandle, agreement.curveOid, peer.xy, secret, length));
  return length == secret.size() ? agreement.secret.assign(secret) : CKR_DEVICE_ERROR;
}

Status constructAgreement(PkcsToken& token, uint8_t containerIndex, const EccBlob& peer, BYTE& index) {
  PKCS_OBJECT* key = nullptr;
  TRY(findAgreementKey(token, containerIndex, key));
  TRY(requireUser(token));
  TRY(requireCurve(*key, *peer.curve));

  Owned<KeyAgreement> agreement = makeOwned<KeyAgreement>();
  if (!agreement) return kErrNoMemory;
  TRY(freeAgreementIndex(token, agreement->index));
  TRY(agree(*key, peer, *agreement));
  index = token.agreements.pushBack(std::move(agreement)).index;
  return kOk;
}

Status chooseKdf(const CARD_DERIVE_KEY& info, Kdf& kdf) {
  std::wstring_view name;
  TRY(callerText(info.pwszKDF, name));
  kTrace.wstr("pAgreementInfo->pwszKDF", info.pwszKDF);
  for (const KdfName& row : kKdfNames) {
    if (row.name != name || row.flags != info.dwFlags) continue;
    kdf = row.kdf;
    return kOk;
  }
  return kScardInvalidParameter;
}

// The platform's test tool leaves the terminator of this one name out of its length.
void mendTestToolHashName(BCryptBuffer& buffer) {
  const ByteView name = bytesOf(BCRYPT_SHA1_ALGORITHM);
  if (buffer.BufferType != KDF_HASH_ALGORITHM || buffer.cbBuffer != name.size() - sizeof(wchar_t)) return;
  ByteView given;
  if (cmIsCmckProcess() && callerBytes(buffer.pvBuffer, name.size(), given) == kOk && equalBytes(given, name) &&
      isWritable(&buffer, sizeof(buffer))) {
    buffer.cbBuffer += sizeof(wchar_t);
  }
}

bool isKdfParameter(ULONG type) {
  return type <= KDF_TLS_PRF_SEED || (type >= KDF_ALGORITHMID && type <= KDF_SUPPPRIVINFO);
}

Status readKdfParameters(const void* memory, Vector<KdfParameter>& parameters) {
  const auto* const list = static_cast<const BCryptBufferDesc*>(memory);
  TRY(requireParameter(isReadable(list, sizeof(*list)) && list->ulVersion == BCRYPTBUFFER_VERSION));
  TRY(requireParameter(isReadable(list->pBuffers, list->cBuffers * sizeof(BCryptBuffer))));
  for (BCryptBuffer& buffer : std::span(list->pBuffers, list->cBuffers)) {
    KdfParameter parameter{.type = buffer.BufferType};
    mendTestToolHashName(buffer);
    TRY(requireParameter(isKdfParameter(buffer.BufferType)));
    TRY(callerBytes(buffer.pvBuffer, buffer.cbBuffer, parameter.value));
    TRY(parameters.pushBack(parameter));
  }
  return kOk;
}

// The current record and the first are read alike. What the current one adds is for a key handle in place of the
// bytes, which the library does not give.
Status requireDeriveKeyRecord(const CARD_DERIVE_KEY& info) {
  if (info.dwVersion == CARD_DERIVE_KEY_VERSION) return kOk;
  if (info.dwVersion != CARD_DERIVE_KEY_VERSION_TWO) return kErrRevisionMismatch;
  return (info.dwFlags & CARD_RETURN_KEY_HANDLE) != 0 ? kScardUnsupportedFeature : kOk;
}

Status deriveKey(PkcsToken& token, CARD_DERIVE_KEY& info, bool sizeOnly) {
  Kdf kdf{};
  Vector<KdfParameter> parameters;
  TRY(chooseKdf(info, kdf));
  TRY(readKdfParameters(info.pParameterList, parameters));
  const KeyAgreement* const agreement = findAgreement(token, info.bSecretAgreementIndex);
  if (!agreement) return kScardInvalidParameter;
  const EC_CURVE_INFO& curve = *eccCurveFromOid(agreement->curveOid);
  if (sizeOnly) {
    size_t length = 0;
    TRY(eccKdfLength(curve, kdf, parameters, length));
    info.cbDerivedKey = static_cast<DWORD>(length);
    return kOk;
  }

  SharedSecret secret;
  DigestBytes key;
  CspBuffer result(token.cardData);
  TRY(requireUser(token));
  TRY(agreement->secret.copyTo(secret));
  TRY(eccKdfDerive(curve, kdf, parameters, secret, key));
  TRY(result.assign(key));
  result.handOver(info.pbDerivedKey, info.cbDerivedKey);
  return kOk;
}

}  // namespace

DWORD WINAPI CardConstructDHAgreement(PCARD_DATA card, PCARD_DH_AGREEMENT_INFO pAgreementInfo) {
  const CardCall call(kEccModule, card);
  return call.run(Refresh::kAlways, [&](PkcsToken& token) {
    ByteView blob;
    TRY(requireWritable(pAgreementInfo));
    TRY(callerBytes(pAgreementInfo->pbPublicKey, pAgreementInfo->dwPublicKey, blob));
    TRY(requireParameter(pAgreementInfo->dwFlags == 0));
    if (pAgreementInfo->dwVersion != CARD_DH_AGREEMENT_INFO_VERSION) return kErrRevisionMismatch;

    EccBlob peer;
    TRY(readEccPublicBlob(blob, peer));
    TRY(requireParameter(!peer.ecdsa));
    TRY(constructAgreement(token, pAgreementInfo->bContainerIndex, peer, pAgreementInfo->bSecretAgreementIndex));
    call.dec("index", pAgreementInfo->bSecretAgreementIndex);
    return kOk;
  });
}

DWORD WINAPI CardDeriveKey(PCARD_DATA card, PCARD_DERIVE_KEY pAgreementInfo) {
  const CardCall call(kEccModule, card);
  return call.run(Refresh::kAlways, [&](PkcsToken& token) {
    TRY(requireWritable(pAgreementInfo));
    call.dec("pAgreementInfo->dwVersion", pAgreementInfo->dwVersion)
        .dec("index", pAgreementInfo->bSecretAgreementIndex);
    call.hex("pAgreementInfo->dwFlags", pAgreementInfo->dwFlags).message("Input");
    TRY(requireDeriveKeyRecord(*pAgreementInfo));

    const bool sizeOnly = (pAgreementInfo->dwFlags & CARD_BUFFER_SIZE_ONLY) != 0;
    pAgreementInfo->dwFlags &= ~CARD_BUFFER_SIZE_ONLY;
    pAgreementInfo->cbDerivedKey = 0;
    return deriveKey(token, *pAgreementInfo, sizeOnly);
  });
}

DWORD WINAPI CardDestroyDHAgreement(PCARD_DATA card, BYTE bSecretAgreementIndex, DWORD dwFlags) {
  const CardCall call(kEccModule, card);
  call.dec("bSecretAgreementIndex", bSecretAgreementIndex).hex("dwFlags", dwFlags);
  return call.run(Refresh::kAlways, [&](PkcsToken& token) {
    KeyAgreement* const agreement = findAgreement(token, bSecretAgreementIndex);
    if (dwFlags != 0 || !agreement) return kScardInvalidParameter;
    TRY(requireUser(token));
    token.agreements.remove(*agreement);
    return kOk;
  });
}

}  // namespace vornik
