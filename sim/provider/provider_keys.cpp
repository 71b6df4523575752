/*
 * Creates, reads and uses the keys of containers. Each method fills a record or argument list for
 * one library entry, and the two ways of signing meet in a private overload that makes the call.
 * RSA numbers are reversed on the way in and out, because the library has them least significant
 * byte first and callers of this class do not.
 */
#include "sim/provider/caller_heap.h"
#include "sim/provider/hash_names.h"
#include "sim/provider/provider.h"

namespace sim {
namespace {

bool isRsa(KeySlot key) { return key.keySpec == AT_KEYEXCHANGE || key.keySpec == AT_SIGNATURE; }

// Relies on the order of the constants: AT_SIGNATURE (2) and the ECDSA values (3 to 5) are in the
// range, while AT_KEYEXCHANGE (1) and the ECDH values above 5 are not.
bool isSignatureKey(KeySlot key) { return key.keySpec >= AT_SIGNATURE && key.keySpec <= AT_ECDSA_P521; }

// Before version 7 of the interface every key is the user's.
ResultCode createKey(Context& context, KeySlot key, DWORD flags, DWORD bits, BYTE* blob, PIN_ID role) {
  // The older entry has no parameter for a role, so a key for any other role goes to the newer one
  // whatever the version. If that entry is null, `call` throws.
  if (context.data().dwVersion < CARD_DATA_VERSION_SEVEN && role == ROLE_USER) {
    return context.call(&CARD_DATA::pfnCardCreateContainer, key.container, flags, key.keySpec, bits, blob);
  }
  return context.call(&CARD_DATA::pfnCardCreateContainerEx, key.container, flags, key.keySpec, bits, blob, role);
}

}  // namespace

ResultCode Provider::generateKey(KeySlot key, DWORD bits, PIN_ID role) {
  return createKey(*this, key, CARD_CREATE_CONTAINER_KEY_GEN, bits, nullptr, role);
}

ResultCode Provider::importKey(KeySlot key, Input privateKeyBlob, PIN_ID role) {
  // The size in bits is 0 because the blob states it. The blob's own length is not passed either.
  return createKey(*this, key, CARD_CREATE_CONTAINER_KEY_IMPORT, 0, privateKeyBlob.data(), role);
}

ResultCode Provider::deleteContainer(BYTE container) { return call(&CARD_DATA::pfnCardDeleteContainer, container, 0); }

Result<Bytes> Provider::publicKey(KeySlot key) {
  CONTAINER_INFO info{CONTAINER_INFO_CURRENT_VERSION};
  const ResultCode status = call(&CARD_DATA::pfnCardGetContainerInfo, key.container, 0, &info);
  if (!status.ok()) return {status};
  // Both blobs are taken before one is chosen, as each is a separate block from the library.
  const Bytes signatureKey = caller_heap::take(info.pbSigPublicKey, info.cbSigPublicKey);
  const Bytes exchangeKey = caller_heap::take(info.pbKeyExPublicKey, info.cbKeyExPublicKey);
  return {status, isSignatureKey(key) ? signatureKey : exchangeKey};
}

Result<Bytes> Provider::sign(KeySlot key, Hash hash, Input digest) {
  // Without the padding flag, `padForSigning` takes its CryptoAPI path and picks the DigestInfo by
  // this algorithm number.
  CARD_SIGNING_INFO info{.aiHashAlg = namesOf(hash).algId};
  return sign(info, key, digest);
}

Result<Bytes> Provider::signPss(KeySlot key, Hash hash, Input digest, DWORD saltSize) {
  // The signing record points to this one, so it must live until the call returns.
  BCRYPT_PSS_PADDING_INFO padding{namesOf(hash).cngName, saltSize};
  CARD_SIGNING_INFO info{
      .dwSigningFlags = CARD_PADDING_INFO_PRESENT, .pPaddingInfo = &padding, .dwPaddingType = CARD_PADDING_PSS};
  return sign(info, key, digest);
}

// The digest comes by reference because the record keeps a pointer into its bytes during the call.
Result<Bytes> Provider::sign(CARD_SIGNING_INFO& info, KeySlot key, Input& digest) {
  info.dwVersion = CARD_SIGNING_INFO_CURRENT_VERSION;
  info.bContainerIndex = key.container;
  info.dwKeySpec = key.keySpec;
  info.pbData = digest.data();
  info.cbData = digest.size();
  const ResultCode status = call(&CARD_DATA::pfnCardSignData, &info);
  if (!status.ok()) return {status};
  Bytes signature = caller_heap::take(info.pbSignedData, info.cbSignedData);
  // An ECDSA signature stays as it is: reversing it would also swap r and s.
  if (isRsa(key)) std::ranges::reverse(signature);
  return {status, signature};
}

Result<Bytes> Provider::decrypt(BYTE container, ByteView ciphertext, DWORD padding, Hash hash) {
  // A reversed copy, which the library also overwrites with the plaintext.
  Bytes block(ciphertext.rbegin(), ciphertext.rend());
  BCRYPT_OAEP_PADDING_INFO oaep{namesOf(hash).cngName, nullptr, 0};
  CARD_RSA_DECRYPT_INFO info{.dwVersion = CARD_RSA_KEY_DECRYPT_INFO_CURRENT_VERSION,
                             .bContainerIndex = container,
                             .dwKeySpec = AT_KEYEXCHANGE,
                             .pbData = block.data(),
                             .cbData = static_cast<DWORD>(block.size()),
                             .pPaddingInfo = padding == CARD_PADDING_OAEP ? &oaep : nullptr,
                             .dwPaddingType = padding};
  const ResultCode status = call(&CARD_DATA::pfnCardRSADecrypt, &info);
  // Cutting comes before reversing. If 32 bytes of plaintext return in a 256-byte block, reversing
  // first would move them to the end and the cut would keep the wrong ones.
  block.resize(status.ok() ? info.cbData : 0);
  std::ranges::reverse(block);
  return {status, block};
}

}  // namespace sim
