#include "sim/net/roles.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <utility>

#include "sim/common/bytes.h"
#include "sim/common/cipher.h"
#include "sim/common/hash.h"
#include "sim/common/random.h"

namespace sim::net {
namespace {

constexpr Cipher kCipher = Cipher::kTripleDes;
constexpr size_t kChallengeSize = 8;
constexpr size_t kKeySize = 24;
constexpr int32_t kHighestMaxTries = 255;

size_t indexOf(Role role) {
  demand(role >= kUser && role <= kLastRole, kBadArgument, "no such role");
  return static_cast<size_t>(role - kUser);
}

Bytes keyFromPin(const Bytes& pin) { return paddedTo(digest(Hash::kSha1, pin), kKeySize); }

Bytes decipherNewPin(const Bytes& oldPin, const Bytes& cryptogram) {
  demand(!cryptogram.empty() && cryptogram.size() % blockSize(kCipher) == 0, kCryptographicFailure, "broken block");
  const Bytes padded = decryptEcb(kCipher, keyFromPin(oldPin), cryptogram);
  return valueOrThrow(removePkcs5Padding(kCipher, padded), kCryptographicFailure, "bad padding");
}

void checkMaxTries(int32_t maxTries) {
  demand(maxTries == kKeepMaxTries || (maxTries >= 1 && maxTries <= kHighestMaxTries), kBadArgument, "bad retry count");
}

// The card holds a PIN to its length and history. The rules about characters are the host's to apply.
void checkPin(const PinPolicy& policy, const std::deque<Bytes>& used, const Bytes& pin) {
  demand(!pin.empty() && pin.size() >= policy.minLength, kBadArgument, "PIN too short");
  demand(policy.maxLength == 0 || pin.size() <= policy.maxLength, kBadArgument, "PIN too long");
  const auto found = std::ranges::find(used, pin);
  demand(found == used.end() || found - used.begin() >= policy.historySize, kBadArgument, "PIN used before");
}

}  // namespace

Roles::Roles(const Bytes& pin, const Bytes& adminKey) {
  for (Role role = kUser; role <= kLastRole; ++role) {
    State& state = at(role);
    state.secret = pin;
    state.info.authority = bitOf(role) | kAdminBit;
    state.triesLeft = state.policy.maxTries;
  }
  at(kUser).info.purpose = PinPurpose::kPrimary;
  at(kAdmin).secret = adminKey;
  at(kAdmin).info = {
      .type = PinType::kChallengeResponse, .purpose = PinPurpose::kAdministrator, .authority = kAdminBit};
}

void Roles::reset() {
  loggedIn_ = 0;
  challenge_.reset();
  for (State& state : states_) state.reportedPin.reset();
}

RoleSet Roles::loggedIn() const {
  RoleSet roles = loggedIn_;
  for (Role role = kUser; role <= kLastRole; ++role) {
    if (info(role).type == PinType::kNone) roles |= bitOf(role);
  }
  return roles;
}

void Roles::requireAny(RoleSet roles) const { demand((loggedIn() & roles) != 0, kUnauthorized, "not logged in"); }

Bytes Roles::newChallenge() { return challenge_.emplace(randomBytes(kChallengeSize)); }

void Roles::logIn(Role role, const Bytes& proof) {
  prove(role, proof);
  loggedIn_ |= bitOf(role);
}

Bytes Roles::offerSessionPin(Role role) {
  State& state = at(role);
  demand(state.info.type != PinType::kChallengeResponse, kInvalidOperation, "role has no PIN");
  demand(state.triesLeft > 0, kUnauthorized, "role blocked");
  const Bytes nonce = nextNonce();
  state.sessionPin = digest(Hash::kSha1, join({nonce, state.secret}));
  state.reportedPin.reset();
  return encryptEcb(kCipher, keyFromPin(state.secret), nonce);
}

void Roles::logInWithSessionPin(Role role, const Bytes& sessionPin) {
  countAttempt(role, sessionPin == at(role).sessionPin);
  loggedIn_ |= bitOf(role);
}

void Roles::reportWrongPin(Role role, const Bytes& pin) {
  State& state = at(role);
  demand(state.sessionPin.has_value(), kInvalidOperation, "no session PIN offered");
  demand(pin != state.secret, kInvalidOperation, "PIN is not wrong");
  state.sessionPin.reset();
  state.reportedPin = pin;
  countAttempt(role, false);
}

void Roles::change(Role role, const Bytes& proof, const Bytes& value, int32_t maxTries) {
  State& state = at(role);
  checkMaxTries(maxTries);
  demand((state.info.authority & bitOf(role)) != 0, kUnauthorized, "role may not change its PIN");
  // A host that has just reported a PIN as wrong goes on to send it in the clear. That is one attempt, not two.
  demand(proof != std::exchange(state.reportedPin, std::nullopt), kUnauthorized, "wrong PIN");
  if (proof == state.sessionPin) {
    countAttempt(role, true);
    replaceSecret(role, decipherNewPin(state.secret, value), maxTries);
  } else {
    prove(role, proof);
    replaceSecret(role, value, maxTries);
  }
}

void Roles::unblock(Role authority, const Bytes& proof, Role role, const Bytes& value, int32_t maxTries) {
  const State& state = at(role);
  checkMaxTries(maxTries);
  const bool entitled = indexOf(authority) != indexOf(role) && (state.info.authority & bitOf(authority)) != 0;
  demand(entitled && state.policy.unblockAllowed != 0, kUnauthorized, "role may not unblock this PIN");
  prove(authority, proof);
  replaceSecret(role, value, maxTries);
  logOut(bitOf(role));
  loggedIn_ |= bitOf(authority);
}

void Roles::setInfo(Role role, const PinInfo& info) {
  demand(info.type <= PinType::kNone, kBadArgument, "unknown PIN type");
  demand(role != kAdmin || info.type == PinType::kChallengeResponse, kBadArgument, "the administrator has a key");
  at(role).info = info;
}

void Roles::setPolicy(Role role, const PinPolicy& policy) {
  State& state = at(role);
  demand(policy.maxTries > 0, kBadArgument, "bad retry count");
  demand(policy.maxLength == 0 || policy.minLength <= policy.maxLength, kBadArgument, "bad PIN lengths");
  const bool untried = state.triesLeft == state.policy.maxTries;
  state.triesLeft = untried ? policy.maxTries : std::min<int>(state.triesLeft, policy.maxTries);
  state.policy = policy;
}

Roles::State& Roles::at(Role role) { return states_.at(indexOf(role)); }

const Roles::State& Roles::at(Role role) const { return states_.at(indexOf(role)); }

void Roles::prove(Role role, const Bytes& proof) {
  const State& state = at(role);
  if (state.info.type != PinType::kChallengeResponse) return countAttempt(role, proof == state.secret);

  const Bytes challenge = valueOrThrow(std::exchange(challenge_, std::nullopt), kUnauthorized, "no challenge");
  countAttempt(role, proof == encryptEcb(kCipher, state.secret, challenge));
}

void Roles::countAttempt(Role role, bool right) {
  State& state = at(role);
  demand(state.triesLeft > 0, kUnauthorized, "role blocked");
  state.triesLeft = right ? state.policy.maxTries : state.triesLeft - 1;
  if (!right) logOut(bitOf(role));
  demand(right, kUnauthorized, "wrong PIN");
}

void Roles::replaceSecret(Role role, const Bytes& value, int32_t maxTries) {
  State& state = at(role);
  std::deque<Bytes> used = state.history;
  used.push_front(state.secret);
  if (state.info.type == PinType::kChallengeResponse) {
    demand(value.size() == kKeySize, kBadArgument, "bad key length");
  } else {
    checkPin(state.policy, used, value);
  }
  state.history = std::move(used);
  state.secret = value;
  if (maxTries != kKeepMaxTries) state.policy.maxTries = static_cast<uint8_t>(maxTries);
  state.triesLeft = state.policy.maxTries;
  state.mustChange = false;
  state.reportedPin.reset();
  state.sessionPin.reset();
}

// The last byte is the exclusive-or of the others, by which the host tells a wrong PIN 255 times out of 256. The nonces
// are a fixed series, so that the 256th case cannot fail a test at random.
Bytes Roles::nextNonce() {
  Bytes nonce = paddedTo(digest(Hash::kSha1, bigEndian(++nonceCount_, sizeof(nonceCount_))), kChallengeSize - 1);
  nonce.push_back(std::accumulate(nonce.begin(), nonce.end(), uint8_t{0}, std::bit_xor<uint8_t>()));
  return nonce;
}

}  // namespace sim::net
