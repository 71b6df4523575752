/*
 * Opens a protected channel in which host and card each prove that they hold a key. A fresh ECDH
 * exchange in plain commands gives the session keys; under these the host presents its certificate
 * and signs the card's challenge, then the card signs the host's, and the two challenges together
 * become the new SSC. The caller first fills a CardClaim with osr_readCardClaim, whose key is the
 * one that the card's signature is checked against. A failure at any step leaves the channel state
 * off.
 */
#include "ostrel/channel/handshake.h"

#include "crypto/digest.h"
#include "crypto/random.h"
#include "ostrel/channel/applet.h"
#include "ostrel/channel/send.h"
#include "ostrel/channel/session.h"
#include "ostrel/channel/trust.h"
#include "ostrel/engine/performance.h"
#include "ostrel/keys/key_commands.h"
#include "ostrel/keys/key_queries.h"
#include "pkcs11/object/constants.h"
#include "tool/base/clock.h"
#include "tool/pcsc/tlv.h"

namespace vornik {
namespace {

// In the data of MANAGE SECURITY ENVIRONMENT.
constexpr uint8_t kTagUsage = 0x95;
constexpr uint8_t kAlgorithmEcdh = 0x4F;
constexpr uint8_t kUsageVerification = 0x80;
constexpr uint8_t kRootKeyId = 0x01;
constexpr uint8_t kCardKeyId = 0x02;
constexpr uint8_t kAgreementKeyId = 0x03;

constexpr uint8_t kPsoVerifyCertificate = 0xBE;
constexpr uint8_t kTagDynamicAuthentication = 0x7C;
constexpr uint8_t kTagEphemeralPoint = 0x85;

// The counters of the key derivation.
constexpr uint32_t kDeriveEnc = 1;
constexpr uint32_t kDeriveMac = 2;

constexpr size_t kIccReferenceOffset = 10;  // in the CPLC data
constexpr size_t kIccReferenceSize = 8;

using Challenge = SecretArray<kSscSize / 2>;

struct Handshake {
  TOKEN_CONTEXT& token;
  const CardClaim& claim;
  EccKey hostEphemeral = {};
  EccPoint cardEphemeral = {};
  Challenge rndIcc = {};
  Challenge rndIfd = {};

  const EC_CURVE_INFO& curve() const { return *claim.key.curve; }
};

const CRYPTO_ALG& hashOf(const EC_CURVE_INFO& curve) {
  if (curve.bits == 256) return cryptoAlgSha256;
  return curve.bits == 384 ? cryptoAlgSha384 : cryptoAlgSha512;
}

// What a side signs: its own ephemeral point, its name, the other's challenge and point, and the curve.
Status hashTranscript(const EC_CURVE_INFO& curve, const EccPoint& own, ByteView reference, ByteView challenge,
                      const EccPoint& peer, DigestBytes& hash) {
  // Only the x halves of the points go in. Both sides must hash the same bytes in the same order:
  // for the host's signature its own point comes first, with rndIcc, and for the card's the points
  // are swapped and rndIfd is taken.
  Buffer curveBytes;
  TRY(osr_eccCurveBytes(curve, curveBytes));
  return cryptoHash(hashOf(curve), {own.x(), reference, challenge, peer.x(), curveBytes}, hash);
}

// Derives one session key from the shared secret. The counter keeps the two keys apart and is
// written as 00 00 00 01 for the first. With kMaAes128 the secret is hashed before the counter;
// with kMaAes256 the counter comes first and a further byte ends the input, so the branches cannot
// be merged. Another maType fails.
Status ComputeKSKEnc_MAC(const TOKEN_CONTEXT& token, uint32_t counter, ByteView secret, DigestBytes& key) {
  constexpr uint8_t kKeySize[] = {kMaAes256};
  ByteArray<sizeof(counter)> count{};
  ByteWriter(count).u32be(counter);
  switch (token.osr.maType) {
    case kMaAes128: return cryptoHash(cryptoAlgSha256, {secret, count}, key);
    case kMaAes256: return cryptoHash(cryptoAlgSha256, {count, secret, kKeySize}, key);
    default: return kErrFailed;
  }
}

// The command is handed back through `apdu`, so that the caller can look at the card's status even
// when the send has failed.
Status sendKeyAgreementChoice(TOKEN_CONTEXT& token, APDU& apdu) {
  apdu = osr_command(token, kInsManageSecurityEnvironment, kSetForComputation, kTagAuthenticationTemplate, kLeMax);
  apduAddTagByte(apdu, kTagAlgorithmReference, kAlgorithmEcdh);
  apduAddTagByte(apdu, kTagPublicKeyId, kAgreementKeyId);
  return osr_apduSend(token, SM_NOSM, apdu);
}

// Plain commands are not recovered, and this one may be the first since another program selected its own applet.
Status selectKeyAgreement(TOKEN_CONTEXT& token) {
  kTrace.message("Phase 1 Step 2 - MSE SET AT (ECDH)");
  APDU apdu;
  const Status rv = sendKeyAgreementChoice(token, apdu);
  // Success and ordinary errors leave here. Only an answer that points to another application is
  // worth the SELECT and one more try.
  if (!osr_isForeignAnswer(apdu.status)) return rv;
  TRY(osr_reselectApplet(token));
  return sendKeyAgreementChoice(token, apdu);
}

Status generalAuthenticate(TOKEN_CONTEXT& token, const EccPoint& hostPoint, EccPoint& cardPoint) {
  return TraceScope(kMutualAuthModule).run([&] {
    APDU apdu = osr_command(token, kInsGeneralAuthenticate, 0, 0, kLeMax);
    apduAddTag(apdu, kTagDynamicAuthentication);
    apduAddInnerTag(apdu, kTagEphemeralPoint, hostPoint.encoding);
    TRY(osr_apduSend(token, SM_NOSM, apdu));

    ByteView point;
    if (apduFindTag(apdu.answer(), TlvScope::kInsideOuter, kTagEphemeralPoint, point) != kOk) return kErrInvalidData;
    return osr_eccPointDecode(point, cardPoint);
  });
}

Status agreeOnKeys(Handshake& run) {
  TRY(selectKeyAgreement(run.token));
  TRY(osr_eccKey_generateKey(run.curve(), run.hostEphemeral));
  TRY(generalAuthenticate(run.token, run.hostEphemeral.point, run.cardEphemeral));

  Buffer secret;
  DigestBytes key;
  TRY(osr_eccDerive(run.hostEphemeral, run.cardEphemeral, secret));
  TRY(ComputeKSKEnc_MAC(run.token, kDeriveEnc, secret, key));
  TRY(osr_smSetKsEnc(run.token, key));
  TRY(ComputeKSKEnc_MAC(run.token, kDeriveMac, secret, key));
  TRY(osr_smSetKsMac(run.token, key));

  kTrace.message("SSC initialize to 1");
  // A big-endian 1 to count from while the handshake runs; startSession replaces it.
  ByteArray<kSscSize> ssc{};
  ssc.back() = 1;
  return osr_smSetSsc(run.token, ssc);
}

Status selectKey(TOKEN_CONTEXT& token, uint8_t crt, uint8_t tag, ByteView reference) {
  APDU apdu = osr_command(token, kInsManageSecurityEnvironment, kSetForComputation, crt, kLeMax);
  apduAddTag(apdu, tag, reference);
  apduAddTagByte(apdu, kTagUsage, kUsageVerification);
  return osr_apduSend(token, kSmCase3 | kSmRequired, apdu);
}

Status presentCertificate(TOKEN_CONTEXT& token, ByteView certificate) {
  kTrace.message("MSE SET for digital signature - cert verification");
  // Has to come before the certificate, as it names the key on the card that the certificate is
  // verified with.
  TRY(selectKey(token, kTagSignatureTemplate, kTagPublicKeyId, bytesOf(kRootKeyId)));

  kTrace.message("PSO Verify certificate");
  APDU apdu = osr_command(token, kInsPerformSecurityOperation, 0, kPsoVerifyCertificate, kLeMax);
  apduAddData(apdu, certificate);
  return osr_apduSend(token, kSmCase3 | kSmRequired, apdu);
}

Status getCardChallenge(TOKEN_CONTEXT& token, Challenge& challenge) {
  kTrace.message("10 - Get RND_ICC");
  APDU apdu = osr_proprietaryCommand(token, kInsGetChallenge, 0, 0, static_cast<int>(challenge.size()));
  TRY(osr_apduSend(token, kSmCase2 | kSmRequired, apdu));
  return ByteReader(apdu.answer()).copyTo(challenge);
}

Status authenticateHost(Handshake& run, const HostCredentials& host) {
  kTrace.message("MSE SET AT for EXTERNAL AUTHENTICATION");
  TRY(selectKey(run.token, kTagAuthenticationTemplate, kTagPublicKeyId, host.reference));
  // Fetched before the hash, which takes it in, so the signature holds for this challenge only.
  TRY(getCardChallenge(run.token, run.rndIcc));

  kTrace.message("compute hash");
  DigestBytes hash;
  TRY(hashTranscript(run.curve(), run.hostEphemeral.point, host.reference, run.rndIcc, run.cardEphemeral, hash));
  kTrace.message("sign hash");
  Buffer signature;
  TRY(osr_eccSign(host.key, hash, signature));

  kTrace.message("11- External Authenticate");
  APDU apdu = osr_command(run.token, kInsExternalAuthenticate, 0, 0, kLeMax);
  apduAddData(apdu, host.reference);
  apduAddData(apdu, signature);
  return osr_apduSend(run.token, kSmCase3 | kSmRequired, apdu);
}

Status authenticateCard(Handshake& run) {
  TRY(cryptoRandom(run.rndIfd));
  kTrace.message("MSE SET AT for INTERNAL AUTHENTICATION");
  TRY(selectKey(run.token, kTagAuthenticationTemplate, kTagPrivateKeyId, bytesOf(kCardKeyId)));

  kTrace.message("INTERNAL AUTHENTICATE");
  APDU apdu = osr_command(run.token, kInsInternalAuthenticate, 0, 0, kLeMax);
  apduAddData(apdu, run.rndIfd);
  TRY(osr_apduSend(run.token, kSmCase4 | kSmRequired, apdu));

  // The card names itself by bytes 10 to 17 of its CPLC data. Its answer has to begin with the
  // same eight bytes, followed by r and s: 8 + 64 = 72 bytes with P-256.
  const ByteView reference = ByteView(run.claim.cplc).subspan(kIccReferenceOffset, kIccReferenceSize);
  ByteReader in(apdu.answer());
  in.require(equalBytes(in.bytes(reference.size()), reference));
  const ByteView signature = in.bytes(2 * run.curve().bytes());
  TRY(in.finish());

  kTrace.message("verify ICC signature");
  DigestBytes hash;
  TRY(hashTranscript(run.curve(), run.cardEphemeral, reference, run.rndIfd, run.hostEphemeral.point, hash));
  // Checked with the key from the claim, not with one from the answer, so it shows that this card
  // holds the private part of the key that osr_readCardClaim examined.
  return osr_eccVerify(run.claim.key, signature, hash);
}

Status startSession(const Handshake& run) {
  kTrace.message("Compute SSC");
  SecretArray<kSscSize> ssc;
  // Each challenge fills half of the SSC. This waits until the handshake's own commands are
  // through, because the commands after it count from the new value.
  ByteWriter(ssc).bytes(run.rndIcc).bytes(run.rndIfd);
  TRY(osr_smSetSsc(run.token, ssc));

  uint16_t status = 0;  // the card may have drawn new words, which must not look like a reset later
  return osr_checkAppletRenew(run.token, status);
}

Status shakeHands(TOKEN_CONTEXT& token, const CardClaim& claim) {
  Handshake run{token, claim};
  HostCredentials host;
  // Read first, so that a missing setting fails before the handshake sends the card a command.
  TRY(osr_getHostMaCredentials(run.curve(), host));
  TRY(agreeOnKeys(run));
  // The commands from here on ask for protection, so the keys and the SSC have to be in place, and
  // the plain key agreement has to be over.
  osr_smSetState(token, true);
  TRY(presentCertificate(token, host.certificate));
  TRY(authenticateHost(run, host));
  TRY(authenticateCard(run));
  return startSession(run);
}

}  // namespace

Status osr_readCardClaim(TOKEN_CONTEXT& token, CardClaim& claim) {
  claim.key.curve = osr_eccGetCurve(token.osr.curveBits);
  if (!claim.key.curve) return kErrFailed;
  TRY(osr_getCPLCData(token, claim.cplc));

  Buffer point;
  TRY(osr_getEccExponent(token, false, point));
  // For P-256 this asks for 1 + 2 * 32 = 65 bytes. osr_eccPointDecode does not compare the length
  // with a curve, so it is done here.
  if (point.size() != osr_eccPointSize(claim.key.curve->bytes())) return kErrBufferTooSmall;
  TRY(osr_eccPointDecode(point, claim.key.point));
  TRY(osr_checkCardKey(token, claim.key.point));
  // Set only once osr_checkCardKey has accepted the key; the earlier ways out leave the flag as it
  // was.
  token.osr.cardTrusted = true;
  return kOk;
}

Status osr_openSM_ECC_MAV(TOKEN_CONTEXT& token, const CardClaim& claim) {
  return TraceScope(kMutualAuthModule).run([&] {
    const int64_t start = toolTickMs();
    if (const Status rv = shakeHands(token, claim); rv != kOk) {
      // Done whichever step failed, even if the state was not yet raised, so that no half-made
      // channel stays in use.
      osr_smSetState(token, false);
      return rv;
    }
    // An opening while the card's identity is still collected for the start belongs to that start.
    const auto bits = static_cast<uint32_t>(token.osr.curveBits);
    const PerfEvent opened{.operation = kPerfOpenChannel, .keyType = CKK_EC, .detail = bits};
    // The result is dropped because a failed report must not turn an opened channel into an error.
    if (token.osr.perfStarted) ignoreStatus(osr_perfReport(token, opened, start));
    return kOk;
  });
}

}  // namespace vornik
