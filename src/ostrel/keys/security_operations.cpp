/*
 * Drives the card through a private-key operation in a fixed order: login, choice of key and
 * algorithm, then the operation. chooseKey sets a state on the card that the following commands
 * rely on, and a signature also needs the hash sent before it is asked for. Nothing else should
 * therefore be sent between these steps. A signing reader may take over the last step of a
 * signature.
 */
#include "ostrel/keys/security_operations.h"

#include "ostrel/engine/performance.h"
#include "ostrel/keys/key_commands.h"
#include "ostrel/keys/key_queries.h"
#include "ostrel/reader/signing_reader.h"
#include "ostrel/roles/login.h"
#include "pkcs11/object/constants.h"
#include "pkcs11/reader/reader_features.h"
#include "tool/base/clock.h"
#include "tool/der/ec_encoding.h"
#include "tool/pcsc/status_words.h"

namespace vornik {
namespace {

// P1 of MANAGE SECURITY ENVIRONMENT.
constexpr uint8_t kSetAfterTouch = 0x49;
// Given this meaning only for keys that need a touch; for others the status is translated in the
// usual way.
constexpr uint16_t kSwNotTouched = 0x6500;

// PERFORM SECURITY OPERATION names its answer in P1 and its data in P2.
constexpr uint8_t kTagPlainValue = 0x80;
constexpr uint8_t kTagPaddedCryptogram = 0x86;
constexpr uint8_t kTagHashCode = 0x90;
constexpr uint8_t kTagDataToSign = 0x9A;
constexpr uint8_t kTagSignature = 0x9E;
constexpr uint8_t kTagHashTemplate = 0xA0;

// The first byte of a cryptogram.
constexpr uint8_t kIndicatorRsa = 0x81;
constexpr uint8_t kIndicatorNone = 0x00;

// Beyond this length sendHash reads the ambiguous status as a refusal of the data.
constexpr size_t kMaxDigestInfoSize = 36;

// The bits of a signing reader's configuration by which it takes over signatures.
constexpr uint8_t kSwysSigns = 0x03;

Status osr_touchStatusToError(uint16_t status) {
  if (status == kSwNotTouched) return failWithDetail(kDetailNotTouched, CKR_FUNCTION_CANCELED);
  return apduStatusToError(status);
}

// `use` is the template that tells signing from deciphering. Without a `reference` no algorithm is
// named, as for key agreement. The status is kept raw because its meaning depends on whether the
// key needs a touch.
Status chooseKey(TOKEN_CONTEXT& token, uint8_t use, std::optional<uint8_t> reference, uint8_t keyId) {
  const bool touch = osr_isKeyProtectedTS(token, keyId);
  APDU apdu =
      osr_command(token, kInsManageSecurityEnvironment, touch ? kSetAfterTouch : kSetForComputation, use, kLeNone);
  if (reference) apduAddTagByte(apdu, kTagAlgorithmReference, *reference);
  apduAddTagByte(apdu, kTagPrivateKeyId, keyId);
  TRY(osr_apduSendEx(token, kSmCase3, StatusWord::kKeep, apdu));
  return touch ? osr_touchStatusToError(apdu.status) : apduStatusToError(apdu.status);
}

Status sendHash(TOKEN_CONTEXT& token, const SignRequest& request) {
  const HashData& data = request.data;
  APDU apdu = osr_command(token, kInsPerformSecurityOperation, kTagHashCode, kTagHashTemplate, kLeNone);
  apduAddTag(apdu, kTagHashCode, data.header);
  // The hash follows its header directly, without a tag of its own.
  apduAddData(apdu, data.hash);
  if (!request.fromRawBlock) return osr_apduSend(token, kSmCase3, apdu);

  // Without kSmNoRecovery the sender could take the refusal for a lost channel.
  TRY(osr_apduSendEx(token, kSmCase3 | kSmNoRecovery, StatusWord::kKeep, apdu));
  const bool tooLong = data.reference == kReferenceDigestInfo && data.hash.size() > kMaxDigestInfoSize;
  // Only a DigestInfo that is too long makes this status a fault of the data: the 51 bytes of
  // SHA-256 do, the 35 of SHA-1 do not.
  return apdu.status == kSwConditionsNotSatisfied && tooLong ? CKR_DATA_INVALID : apduStatusToError(apdu.status);
}

// Sends no data, since the card signs the hash that sendHash left there. The status that speaks of
// the data in sendHash stands here for a PIN that must be changed.
Status computeSignature(TOKEN_CONTEXT& token, Buffer& signature) {
  APDU apdu = osr_command(token, kInsPerformSecurityOperation, kTagSignature, kTagDataToSign, kLeMax);
  TRY(osr_apduSendEx(token, kSmCase2 | kSmNoRecovery, StatusWord::kKeep, apdu));
  if (apdu.status == kSwConditionsNotSatisfied) return CKR_PIN_EXPIRED;
  TRY(apduStatusToError(apdu.status));
  return signature.assign(apdu.answer());
}

bool readerSigns(TOKEN_CONTEXT& token) {
  const SWYS_CONFIG config = swysGetConfig(token);
  // An incomplete configuration counts as a reader that does not sign. Otherwise one of the two
  // bits is enough.
  return config.complete && (config.c8 & kSwysSigns) != 0;
}

Status signInReader(TOKEN_CONTEXT& token, const CardKey& key, ATT_TEMPLATE& request, Buffer& signature) {
  TRY(osr_swysGenSign(token, request, key.signatureSize(), signature));
  return osr_swysGetSign(token, request);
}

// `prefix` and `cryptogram` form one data field. For RSA with 2048 bits that is 1 + 256 bytes; for
// ECDH on P-256 it is the indicator, the point format and 64 bytes of X and Y, 66 in all.
Status decipher(TOKEN_CONTEXT& token, ByteView prefix, ByteView cryptogram, Buffer& plain) {
  APDU apdu = osr_command(token, kInsPerformSecurityOperation, kTagPlainValue, kTagPaddedCryptogram, kLeMax);
  apduAddData(apdu, prefix);
  apduAddData(apdu, cryptogram);
  TRY(osr_apduSend(token, kSmCase3, apdu));
  return plain.assign(apdu.answer());
}

}  // namespace

Status signOnCard(TOKEN_CONTEXT& token, const CardKey& key, const SignRequest& request, Buffer& signature) {
  TRY(osr_ensureLoginRole(token, key.role, Ensure::kLogin));
  const bool inReader = request.swys && readerSigns(token);
  // Taken after the login, so the time reported leaves out the PIN but includes the choice of the
  // key.
  const int64_t start = toolTickMs();
  TRY(chooseKey(token, kTagSignatureTemplate, request.data.reference, key.keyId));
  TRY(sendHash(token, request));
  // The key is chosen and the hash is on the card by now. This way out reports no performance
  // figure.
  if (inReader) return signInReader(token, key, *request.swys, signature);

  TRY(computeSignature(token, signature));
  reportKeyOperation(token, kPerfSign, key.isEcc ? CKM_ECDSA : CKM_RSA_PKCS, key.bits, start);
  return kOk;
}

Status decipherOnCard(TOKEN_CONTEXT& token, const CardKey& key, uint8_t reference, ByteView cryptogram, Buffer& plain) {
  TRY(osr_ensureLoginRole(token, key.role, Ensure::kLogin));
  const int64_t start = toolTickMs();
  TRY(chooseKey(token, kTagConfidentialityTemplate, reference, key.keyId));
  TRY(decipher(token, ByteArray<1>{kIndicatorRsa}, cryptogram, plain));
  reportKeyOperation(token, kPerfDecrypt, CKM_RSA_PKCS, key.bits, start);
  return kOk;
}

Status agreeOnCard(TOKEN_CONTEXT& token, const CardKey& key, ByteView peerPoint, Buffer& secret) {
  TRY(osr_ensureLoginRole(token, key.role, Ensure::kLogin));
  const int64_t start = toolTickMs();
  // The card returns the shared secret as the plain value of a decipherment, so the key is chosen
  // as for decryption but without an algorithm.
  TRY(chooseKey(token, kTagConfidentialityTemplate, std::nullopt, key.keyId));
  TRY(decipher(token, ByteArray<2>{kIndicatorNone, kEcPointUncompressed}, peerPoint, secret));
  reportKeyOperation(token, kPerfDerive, CKM_ECDH1_DERIVE, key.bits, start);
  return kOk;
}

}  // namespace vornik
