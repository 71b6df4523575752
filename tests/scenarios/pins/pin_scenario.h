// What the scenarios on PINs share: presets for either kind of card, and the entries that name a role by a text.
#pragma once

#include "sim/md/md_card.h"
#include "sim/net/net_card.h"
#include "sim/provider/caller_heap.h"
#include "tests/support/scenario.h"

namespace support {

using sim::bytesOf;

inline constexpr char kNewPin[] = "730591";
inline constexpr char kWrongPin[] = "864208";
inline constexpr DWORD kNoCount = 0xFFFFFFFF;

inline constexpr const char* kSecretFile = "mscp/secret";

constexpr bool hasPinPolicies(const sim::Model& model) { return !model.isNet() || model.version.major >= 7; }

inline sim::Bytes otherAdminKey() { return sim::fromHex("0123456789ABCDEF 23456789ABCDEF01 456789ABCDEF0123"); }

// The rules that both kinds of card know.
struct Rules {
  uint8_t minLength = 4;
  uint8_t allowedClasses = 0x1F;
  uint8_t maxSequence = 0xFF;
  uint8_t history = 0;
};

template <typename Base>
class WithPins : public Base {
 protected:
  sim::md::MdCard& mdCard() { return this->template cardAs<sim::md::MdCard>(); }
  sim::net::Roles& netRoles() { return this->template cardAs<sim::net::NetCard>().service().roles; }

  void setRules(PIN_ID role, const Rules& rules) {
    if (this->model().isNet()) {
      netRoles().setPolicy(role, {.minLength = rules.minLength,
                                  .allowedClasses = rules.allowedClasses,
                                  .historySize = rules.history,
                                  .maxSequence = rules.maxSequence});
    } else {
      mdCard().setPinPolicy(role, {.minLength = rules.minLength,
                                   .allowedClasses = rules.allowedClasses,
                                   .maxSequence = rules.maxSequence,
                                   .history = rules.history});
    }
  }

  // The user, and the card's last role where it has more.
  std::vector<PIN_ID> typedRoles() const {
    if (this->model().roles <= sim::kAdmin) return {ROLE_USER};
    return {ROLE_USER, static_cast<PIN_ID>(this->model().roles)};
  }

  void block(PIN_ID role = ROLE_USER) {
    for (int left = this->card().triesLeft(role); left > 0; --left) this->provider().login(kWrongPin, role);
    ASSERT_EQ(this->card().triesLeft(role), 0);
  }

  // Those that the library takes to be logged in.
  PIN_SET claimedRoles() { return *this->provider().authenticatedRoles() & ~CREATE_PIN_SET(ROLE_EVERYONE); }

  bool isAnybodyLoggedIn() {
    for (sim::Role role = sim::kUser; role <= this->model().roles; ++role) {
      if (this->card().isLoggedIn(role)) return true;
    }
    return false;
  }

  sim::Bytes originalChallenge() {
    BYTE* block = nullptr;
    DWORD size = 0;
    sim::mustSucceed(this->provider().call(&CARD_DATA::pfnCardGetChallenge, &block, &size), "CardGetChallenge");
    return sim::caller_heap::take(block, size);
  }

  sim::ResultCode authenticatePin(std::wstring user, sim::Input pin) {
    return this->provider().call(&CARD_DATA::pfnCardAuthenticatePin, user.data(), pin.data(), pin.size(), nullptr);
  }

  sim::ResultCode authenticateChallenge(sim::Input response) {
    return this->provider().call(&CARD_DATA::pfnCardAuthenticateChallenge, response.data(), response.size(), nullptr);
  }

  sim::ResultCode unblockPin(sim::Input response, sim::Input pin, DWORD retryCount = 0) {
    std::wstring user = L"user";
    return this->provider().call(&CARD_DATA::pfnCardUnblockPin, user.data(), response.data(), response.size(),
                                 pin.data(), pin.size(), retryCount, CARD_AUTHENTICATE_PIN_CHALLENGE_RESPONSE);
  }

  sim::ResultCode changeAuthenticator(std::wstring user, sim::Input current, sim::Input wanted,
                                      DWORD flags = CARD_AUTHENTICATE_PIN_PIN, DWORD retryCount = 0) {
    return this->provider().call(&CARD_DATA::pfnCardChangeAuthenticator, user.data(), current.data(), current.size(),
                                 wanted.data(), wanted.size(), retryCount, flags, nullptr);
  }

  sim::ResultCode deauthenticate(std::wstring user) {
    return this->provider().call(&CARD_DATA::pfnCardDeauthenticate, user.data(), 0);
  }
};

using PinScenario = WithPins<Scenario>;
using PinModelScenario = WithPins<ModelScenario>;

}  // namespace support
