// The seven roles: their PINs or keys, retry counters, logins, and the challenge and session PINs that prove them.
#pragma once

#include <array>
#include <deque>
#include <optional>

#include "sim/card.h"
#include "sim/net/pin_records.h"
#include "sim/net/role.h"

namespace sim::net {

inline constexpr int32_t kKeepMaxTries = -1;

// Refusals are thrown. A wrong proof costs a try and ends the role's login. No refusal changes a PIN.
class Roles {
 public:
  Roles(const Bytes& pin, const Bytes& adminKey);

  // Session PINs outlast a reset: that is what the host keeps them for.
  void reset();

  RoleSet loggedIn() const;  // a role without a PIN always is
  bool isLoggedIn(Role role) const { return (loggedIn() & bitOf(role)) != 0; }
  void requireAny(RoleSet roles) const;
  void logOut(RoleSet roles) { loggedIn_ &= static_cast<RoleSet>(~roles); }

  Bytes newChallenge();
  bool hasChallenge() const { return challenge_.has_value(); }

  // A proof is the role's PIN or, where it has a key, the response to the last challenge.
  void logIn(Role role, const Bytes& proof);

  // Gives a nonce enciphered under the PIN. Whoever knows the PIN can work out the session PIN from it.
  Bytes offerSessionPin(Role role);
  void logInWithSessionPin(Role role, const Bytes& sessionPin);

  // The host could not decipher the nonce, and owns up to the PIN that it tried.
  void reportWrongPin(Role role, const Bytes& pin);

  // With the session PIN as proof, `value` comes enciphered under the old PIN.
  void change(Role role, const Bytes& proof, const Bytes& value, int32_t maxTries);
  void unblock(Role authority, const Bytes& proof, Role role, const Bytes& value, int32_t maxTries);

  int triesLeft(Role role) const { return at(role).triesLeft; }
  const Bytes& secret(Role role) const { return at(role).secret; }
  const PinInfo& info(Role role) const { return at(role).info; }
  const PinPolicy& policy(Role role) const { return at(role).policy; }
  bool mustChange(Role role) const { return at(role).mustChange; }

  void setInfo(Role role, const PinInfo& info);
  void setPolicy(Role role, const PinPolicy& policy);
  void setMustChange(Role role, bool mustChange) { at(role).mustChange = mustChange; }

 private:
  struct State {
    Bytes secret;
    PinInfo info;
    PinPolicy policy;
    int triesLeft = 0;
    bool mustChange = false;
    std::deque<Bytes> history;  // earlier PINs, the newest first
    std::optional<Bytes> sessionPin;
    std::optional<Bytes> reportedPin;
  };

  State& at(Role role);
  const State& at(Role role) const;

  void prove(Role role, const Bytes& proof);
  void countAttempt(Role role, bool right);
  void replaceSecret(Role role, const Bytes& value, int32_t maxTries);
  Bytes nextNonce();

  std::array<State, kLastRole> states_;
  RoleSet loggedIn_ = 0;
  std::optional<Bytes> challenge_;
  uint32_t nonceCount_ = 0;
};

}  // namespace sim::net
