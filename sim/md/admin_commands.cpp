// The administrator, who logs in by enciphering the card's challenge with a triple-DES key.

#include <utility>

#include "sim/common/bytes.h"
#include "sim/common/cipher.h"
#include "sim/common/random.h"
#include "sim/common/tlv.h"
#include "sim/md/commands.h"
#include "sim/md/pin_entry.h"
#include "sim/md/protocol.h"

namespace sim::md {
namespace {

constexpr Tag kAdminKeyUpdateTag = 0xA5;
constexpr Tag kKeyTag = 0xDF29;
constexpr Tag kTryLimitTag = 0xDF3D;
constexpr Tag kTriesLeftTag = 0xDF3E;

constexpr size_t kAdminKeySize = 24;

// Only the Common Criteria cards give the count away in the status word.
StatusWord notLoggedInStatus(const State& state) {
  return state.model.isStaticProfile() ? triesStatus(state.pins.at(kAdmin)) : sw::kVerificationFailed;
}

}  // namespace

Answer challengeAdmin(State& state, const Command& command) {
  require(command.le == kChallengeSize, sw::kWrongLength);
  return {state.selection.adminChallenge.emplace(randomBytes(kChallengeSize))};
}

// Without data the command only asks.
Answer authenticateAdmin(State& state, const Command& command) {
  Pin& key = state.pins.at(kAdmin);
  require(!key.isBlocked(), sw::kBlocked);
  if (!command.data.empty()) {
    require(command.data.size() == kChallengeSize, sw::kWrongLength);
    const Bytes challenge =
        valueOrRefuse(std::exchange(state.selection.adminChallenge, std::nullopt), sw::kConditionsNotSatisfied);
    state.selection.logins.erase(kAdmin);
    if (key.attempt(command.data == encryptEcb(Cipher::kTripleDes, key.value, challenge))) {
      state.selection.logins.insert(kAdmin);
    }
  }
  return {.status = state.isAuthorised(kAdmin) ? sw::kOk : notLoggedInStatus(state)};
}

Answer logOutAdmin(State& state, const Command&) {
  state.selection.logins.erase(kAdmin);
  return {};
}

Answer getAdminCounters(State& state, const Command&) {
  const Pin& key = state.pins.at(kAdmin);
  return {join({tlvByte(kTryLimitTag, static_cast<uint8_t>(key.tryLimit)),
                tlvByte(kTriesLeftTag, static_cast<uint8_t>(key.triesLeft))})};
}

Answer putAdminKey(State& state, const Command& command) {
  state.requireCondition(command, condition::kAdmin);
  Pin& key = state.pins.at(kAdmin);
  const TlvList objects = TlvList(command.data).inside(kAdminKeyUpdateTag);
  const ByteView newKey = objects.value(kKeyTag, kAdminKeySize);
  const int tryLimit = objects.has(kTryLimitTag) ? objects.byte(kTryLimitTag) : key.tryLimit;
  require(Pin::isValidTryLimit(tryLimit), sw::kWrongData);
  key.setTryLimit(tryLimit);
  key.replace(newKey);
  return {};
}

}  // namespace sim::md
