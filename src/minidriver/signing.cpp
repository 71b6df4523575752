/*
 * Signs data with an RSA or elliptic-curve key of the card and returns the signature in memory
 * from the caller's allocator. Both entries check the flags, find the key, derive the signature's
 * size from it and pass deliver a callback, which a size query never runs. RSA data is padded on
 * the host and signed as a raw block, unless the card can do PSS itself and gets the data
 * unpadded. Blocks are kept most significant byte first, and an RSA signature is reversed just
 * before it is handed over.
 */
#include "minidriver/signing.h"

#include <charconv>

#include "crypto/rsa_padding.h"
#include "minidriver/caller.h"
#include "minidriver/key_kinds.h"
#include "minidriver/object_lookup.h"
#include "pkcs11/policy/crypto_policy.h"
#include "tool/base/registry.h"
#include "tool/host/process.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

// A flag outside the mask fails the call, so padding flags are refused for a curve.
constexpr DWORD kEccSigningFlags = CRYPT_NOHASHOID | CARD_BUFFER_SIZE_ONLY | CARD_PADDING_INFO_PRESENT;
constexpr DWORD kRsaSigningFlags = kEccSigningFlags | CARD_PADDING_PKCS1 | CARD_PADDING_PSS | CARD_PADDING_OAEP;

// From this build on, the platform's tests expect this algorithm to be called unsupported rather than invalid.
constexpr ALG_ID kReservedAlgorithm = 0x10000000;
constexpr int kBuildWithReservedAlgorithm = 9800;

int windowsBuild() {
  const PathString text = regReadMachinePath(R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion)", "CurrentBuild");
  int build = 0;
  // Text that does not begin with a number leaves 0, which counts as an older build.
  std::from_chars(text.c_str(), text.c_str() + text.size(), build);
  return build;
}

Status paddingFailure(ALG_ID hash) {
  // Hash identifiers such as CALG_SHA1, 0x8004, have a low word that is not zero. The reserved one
  // has none and needs its own test, and the registry is read only for it.
  const bool isAlgorithm =
      LOWORD(hash) != 0 || (hash == kReservedAlgorithm && windowsBuild() >= kBuildWithReservedAlgorithm);
  return isAlgorithm ? kScardUnsupportedFeature : kScardInvalidParameter;
}

// Fills `block`, most significant byte first.
Status padData(PCARD_DATA card, CARD_SIGNING_INFO& info, ByteView data, MutableBytes block) {
  if ((info.dwSigningFlags & CRYPT_NOHASHOID) && !isVistaOrLater()) return rsaPkcs1Type1Pad(data, block);
  TRY(requireParameter(isCallable(card->pfnCspPadData)));
  DWORD size = 0;
  PBYTE bytes = nullptr;
  if (card->pfnCspPadData(&info, static_cast<DWORD>(block.size()), &size, &bytes) != ERROR_SUCCESS) {
    return paddingFailure(info.aiHashAlg);
  }
  // A null buffer counts as empty and so fails the size test that follows.
  const CspBuffer padded(card, bytes ? MutableBytes(bytes, size) : MutableBytes());
  TRY(requireParameter(padded.bytes().size() == block.size()));
  // The callback's block has its least significant byte first, the reverse of what the engine is
  // given.
  return ByteWriter(block).reversed(padded.bytes()).status();
}

bool asksForPss(const CARD_SIGNING_INFO& info) {
  // The version comes first because the structure's basic version has no padding fields to read.
  return info.dwVersion == CARD_SIGNING_INFO_CURRENT_VERSION && info.dwPaddingType == CARD_PADDING_PSS;
}

// Null when the caller gave none.
Status pssPaddingInfo(const CARD_SIGNING_INFO& info, const BCRYPT_PSS_PADDING_INFO*& padding) {
  if (!asksForPss(info) || !info.pPaddingInfo) return kOk;
  std::wstring_view name;
  TRY(requireParameter(isReadable(info.pPaddingInfo, sizeof(*padding))));
  padding = static_cast<const BCRYPT_PSS_PADDING_INFO*>(info.pPaddingInfo);
  kTrace.wstr("pPadInfo->pszAlgId", padding->pszAlgId).dec("pPadInfo->cbSalt", padding->cbSalt);
  // The text itself is not kept; the call only makes sure that choosePss can read the name later.
  return callerText(padding->pszAlgId, name);
}

// Leaves `mechanism` as it is for a card that cannot pad by itself.
Status choosePss(PKCS_OBJECT& key, const BCRYPT_PSS_PADDING_INFO* padding, Mechanism& mechanism) {
  KEY_SIZE_INFO sizes;
  TRY(cryptoPolicyGetObjectKeySizes(key, sizes));
  // Such a card keeps CKM_RSA_X_509, and signRsa has it sign the block that the host padded.
  if (!(sizes.hwSign & kHwPss)) {
    kTrace.message("No Hardware Support");
    return kOk;
  }
  mechanism.type = CKM_RSA_PKCS_PSS;
  if (!padding) return kOk;

  TRY(cmHashOfName(padding->pszAlgId, mechanism.hash));
  // The mask generation uses the same hash as the message, as the padding info names only one.
  mechanism.mgfHash = mechanism.hash;
  mechanism.saltLength = padding->cbSalt;
  bool supported = true;
  // Only SHA-1 is put to the engine; for other hashes `supported` stays true.
  if (mechanism.hash == CKM_SHA_1) TRY(key.token.cardmdEngine->supportAlgId(key.token, CALG_SHA1, supported));
  return supported ? kOk : kScardUnsupportedFeature;
}

Status signInto(PKCS_OBJECT& key, const Mechanism& mechanism, ByteView in, MutableBytes signature) {
  size_t length = 0;
  TRY(key.token.engine->signFinal(key.token, key.engineHandle, mechanism, in, signature, length));
  // A signature shorter than its buffer is a device error, as the rest would hold no signature
  // bytes.
  return length == signature.size() ? kOk : CKR_DEVICE_ERROR;
}

Status signRsa(PKCS_OBJECT& key, CARD_SIGNING_INFO& info, ByteView data, MutableBytes block) {
  const BCRYPT_PSS_PADDING_INFO* padding = nullptr;
  TRY(pssPaddingInfo(info, padding));
  // Runs even when the card will do the PSS padding, so a refusal by the callback ends the call
  // there too.
  TRY(padData(key.token.cardData, info, data, block));
  kTrace.buf("paddedData", block);

  Mechanism mechanism{.type = CKM_RSA_X_509};
  if (asksForPss(info)) {
    TRY(choosePss(key, padding, mechanism));
  } else if (cmIsCmckProcess() && info.aiHashAlg != 0 && info.aiHashAlg <= CALG_MD5) {
    // Applies to CALG_MD5, 0x8003, and the identifiers below it, such as MD2 and MD4. CALG_SHA1,
    // 0x8004, passes.
    return kScardUnsupportedFeature;
  }
  // The block is input and output at once, except when the card pads: then the data goes in and
  // the signature replaces the host's padding.
  TRY(signInto(key, mechanism, mechanism.type == CKM_RSA_PKCS_PSS ? data : block, block));
  toolReverseBytes(block);
  return kOk;
}

// Answers a size query, or has `sign(MutableBytes)` fill a signature of `size` bytes for the caller.
template <class Sign>
Status deliver(PkcsToken& token, CARD_SIGNING_INFO& info, size_t size, Sign sign) {
  if (info.dwSigningFlags & CARD_BUFFER_SIZE_ONLY) {
    info.cbSignedData = static_cast<DWORD>(size);
    return kOk;
  }
  CspBuffer signature(token.cardData);
  TRY(signature.allocate(size));
  TRY(sign(signature.bytes()));
  // Comes last, so a failed signature leaves the caller's pointer and size as they were.
  signature.handOver(info.pbSignedData, info.cbSignedData);
  return kOk;
}

}  // namespace

Status cmSignDataRsa(PkcsToken& token, CARD_SIGNING_INFO& info, ByteView data) {
  TRY(requireParameter(cmIsRsaKeySpec(info.dwKeySpec) && (info.dwSigningFlags & ~kRsaSigningFlags) == 0));
  if (info.dwVersion == CARD_SIGNING_INFO_CURRENT_VERSION) TRY(requireWritable(&info));
  if (info.dwVersion > CARD_SIGNING_INFO_CURRENT_VERSION) return kErrRevisionMismatch;

  PKCS_OBJECT* key = nullptr;
  size_t bits = 0;
  TRY(cmGetKeyForUse(token, info.bContainerIndex, cmIsSignatureKeySpec(info.dwKeySpec), key));
  TRY(cmReadKeyBits(*key, bits));
  // A key of 2048 bits gives 256 bytes, and longer data is refused. A size query does not get as
  // far as this test.
  return deliver(token, info, bits / 8, [&](MutableBytes block) {
    return data.size() > block.size() ? kNteBadLength : signRsa(*key, info, data, block);
  });
}

Status cmSignDataEcc(PkcsToken& token, CARD_SIGNING_INFO& info, ByteView data) {
  bool ecdsa = false;
  const EC_CURVE_INFO* curve = nullptr;
  TRY(requireParameter((info.dwSigningFlags & ~kEccSigningFlags) == 0));
  TRY(cmEccCurveOid(info.dwKeySpec, ecdsa, curve));

  PKCS_OBJECT* key = nullptr;
  TRY(cmGetKeyForUse(token, info.bContainerIndex, ecdsa, key));
  TRY(cmEccGetCurveBits(*key, curve));
  // The signature is two numbers of the curve's size, 2 * 32 = 64 bytes for P-256. A longer digest
  // is cut to its first bytes, so P-256 signs the first 32 of SHA-512's 64. Nothing is reversed
  // here, unlike for RSA.
  return deliver(token, info, 2 * curve->bytes(), [&](MutableBytes signature) {
    return signInto(*key, {.type = CKM_ECDSA}, atMost(data, curve->bytes()), signature);
  });
}

}  // namespace vornik
