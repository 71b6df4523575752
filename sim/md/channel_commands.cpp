// Mutual authentication: an ephemeral key agreement, then each side signs the other's challenge under the new keys.

#include <utility>

#include "sim/common/bytes.h"
#include "sim/common/hash.h"
#include "sim/common/random.h"
#include "sim/common/tlv.h"
#include "sim/md/commands.h"
#include "sim/md/protocol.h"

namespace sim::md {
namespace {

using enum HandshakeStep;

constexpr Tag kAuthenticationDataTag = 0x7C;
constexpr Tag kEphemeralPointTag = 0x85;
constexpr Tag kPublicKeyReferenceTag = 0x83;

constexpr std::string_view kCardKeyQuery = "A4 03 83 01 02  7F49 02 86 00";
constexpr std::string_view kKeyAgreementEnvironment = "80 01 4F  83 01 03";
constexpr std::string_view kIssuerKeyReference = "83 01 01";
constexpr std::string_view kCardKeyReference = "84 01 02";
constexpr std::string_view kUsageQualifier = "95 01 80";

constexpr size_t kAes128KeySize = 16;
constexpr uint8_t kAes256KeySize = 32;
constexpr uint32_t kEncryptionKeyCounter = 1;
constexpr uint32_t kMacKeyCounter = 2;

Channel& channelOf(State& state) {
  if (!state.channel) throw Refusal(sw::kFunctionUnsupported);
  return *state.channel;
}

// Refuses a step that is out of turn. Unless the step goes on to name the next one, the handshake is over.
Channel& beginStep(State& state, HandshakeStep step) {
  Channel& channel = channelOf(state);
  require(std::exchange(channel.handshake.step, kNotStarted) == step, sw::kConditionsNotSatisfied);
  return channel;
}

void requireKeySelection(const Command& command, ByteView reference) {
  require(command.data == join({reference, fromHex(kUsageQualifier)}), sw::kReferenceNotFound);
}

Bytes deriveKey(const Model& model, ByteView secret, uint32_t counter) {
  const bool usesAes256 = model.isPlus() && model.version.minor >= 5;
  if (usesAes256) return digest(Hash::kSha256, join({bigEndian(counter, 4), secret, Bytes{kAes256KeySize}}));
  return paddedTo(digest(Hash::kSha256, join({secret, bigEndian(counter, 4)})), kAes128KeySize);
}

Hash hashFor(size_t curveBits) {
  if (curveBits == 256) return Hash::kSha256;
  return curveBits == 384 ? Hash::kSha384 : Hash::kSha512;
}

// What one side signs to prove that it holds its key, and that it took part in this very key agreement.
Bytes proofHash(size_t curveBits, ByteView ownX, ByteView ownReference, ByteView challenge, ByteView peerX) {
  const DomainParameters& curve = domainParameters(curveBits);
  return digest(hashFor(curveBits), join({ownX, ownReference, challenge, peerX, curve.prime, curve.a, curve.b,
                                          curve.generator, curve.order}));
}

const HostIdentity& certifiedHost(const Handshake& handshake) {
  if (!handshake.host) throw Refusal(sw::kConditionsNotSatisfied);
  return *handshake.host;
}

}  // namespace

Answer getCardKey(State& state, const Command& command) {
  require(command.data == fromHex(kCardKeyQuery), sw::kReferenceNotFound);
  return {tlv(kPublicKeyTag, tlv(kPointTag, channelOf(state).cardKey.point()))};
}

Answer beginHandshake(State& state, const Command& command) {
  require(command.data == fromHex(kKeyAgreementEnvironment), sw::kReferenceNotFound);
  channelOf(state).handshake = {.step = kAgreeKeys};
  return {};
}

Answer agreeKeys(State& state, const Command& command) {
  Channel& channel = beginStep(state, kAgreeKeys);
  const size_t bits = channel.cardKey.bits();
  const ByteView hostPoint = TlvList(command.data).inside(kAuthenticationDataTag).value(kEphemeralPointTag);
  const EcKey hostKey = valueOrRefuse(EcKey::fromPoint(bits, hostPoint), sw::kWrongData);
  const EcKey ownKey = EcKey::generate(bits);

  const Bytes secret = ownKey.agree(hostKey);
  const Bytes encryptionKey = deriveKey(state.model, secret, kEncryptionKeyCounter);
  const Bytes macKey = deriveKey(state.model, secret, kMacKeyCounter);
  channel.session.emplace(encryptionKey, macKey);
  channel.lastSecrets = {secret, encryptionKey, macKey};
  channel.handshake = {.step = kSelectIssuerKey, .hostEphemeralX = hostKey.x(), .cardEphemeralX = ownKey.x()};
  return {tlv(kAuthenticationDataTag, tlv(kEphemeralPointTag, ownKey.point()))};
}

Answer selectIssuerKey(State& state, const Command& command) {
  Handshake& handshake = beginStep(state, kSelectIssuerKey).handshake;
  requireKeySelection(command, fromHex(kIssuerKeyReference));
  handshake.step = kVerifyCertificate;
  return {};
}

Answer verifyHostCertificate(State& state, const Command& command) {
  Channel& channel = beginStep(state, kVerifyCertificate);
  channel.handshake.host = valueOrRefuse(openHostCertificate(channel.issuerKey, command.data), sw::kVerificationFailed);
  channel.handshake.step = kSelectHostKey;
  return {};
}

Answer selectHostKey(State& state, const Command& command) {
  Handshake& handshake = beginStep(state, kSelectHostKey).handshake;
  requireKeySelection(command, tlv(kPublicKeyReferenceTag, certifiedHost(handshake).reference));
  handshake.step = kChallengeHost;
  return {};
}

Answer challengeHost(State& state, const Command& command) {
  Handshake& handshake = beginStep(state, kChallengeHost).handshake;
  require(command.le == kChallengeSize, sw::kWrongLength);
  handshake.cardChallenge = randomBytes(kChallengeSize);
  handshake.step = kAuthenticateHost;
  return {handshake.cardChallenge};
}

Answer authenticateHost(State& state, const Command& command) {
  Handshake& handshake = beginStep(state, kAuthenticateHost).handshake;
  const HostIdentity& host = certifiedHost(handshake);
  const Bytes hash = proofHash(host.key.bits(), handshake.hostEphemeralX, host.reference, handshake.cardChallenge,
                               handshake.cardEphemeralX);
  Cursor data(command.data);
  require(equal(data.take(kHostReferenceSize), host.reference), sw::kVerificationFailed);
  require(host.key.verifies(hash, data.rest()), sw::kVerificationFailed);
  handshake.step = kSelectCardKey;
  return {};
}

Answer selectCardKey(State& state, const Command& command) {
  Handshake& handshake = beginStep(state, kSelectCardKey).handshake;
  requireKeySelection(command, fromHex(kCardKeyReference));
  handshake.step = kAuthenticateCard;
  return {};
}

Answer authenticateCard(State& state, const Command& command) {
  Channel& channel = beginStep(state, kAuthenticateCard);
  Handshake& handshake = channel.handshake;
  const Bytes& hostChallenge = command.data;
  require(hostChallenge.size() == kChallengeSize, sw::kWrongLength);
  Bytes signature = channel.cardKey.sign(proofHash(channel.cardKey.bits(), handshake.cardEphemeralX,
                                                   state.chipReference(), hostChallenge, handshake.hostEphemeralX));
  if (channel.signsWrongly) signature.back() ^= 1;

  if (channel.session) channel.session->restartCounterAt(join({handshake.cardChallenge, hostChallenge}));
  handshake.step = kDone;
  ++channel.openings;
  return {join({state.chipReference(), signature})};
}

// Like any plain command it has ended the session by arriving.
Answer closeChannel(State& state, const Command&) {
  channelOf(state).handshake = {};
  return {};
}

}  // namespace sim::md
