// The bracket that every card operation runs in: the caller's handles, the per-reader mutex, the refresh, and the
// transactions of the token caches.
#pragma once

#include <vornik/cardmod.h>

#include "pkcs11/token/token.h"
#include "property/property.h"
#include "tool/base/wait_budget.h"

namespace vornik {

// Whether the token is brought up to date with the card on the way in. A failed refresh ends the operation, so that no
// PIN goes to a card that was swapped for an unknown or untrusted one.
enum class Refresh {
  kAlways,
  // As kAlways, but a server-mode token goes on too. It has no engine.
  kUnlessServer,
  // For an answer to the card's challenge, which any other command would spoil: only when the card has changed.
  kKeepChallenge,
  // For an operation that needs no card. An engine need not be bound.
  kNever,
};

// `entered` is the token once its mutex is held, whatever the result; cmLeave must then follow.
Status cmEnter(PCARD_DATA card, Refresh refresh, PkcsToken*& entered);
// With `free`, the token is destroyed and its record left unbound.
void cmLeave(PkcsToken& token, const char* name, bool free);

// Every entry passes through here, and so its waits for what other processes hold share one budget, and it asks the
// registry for each setting once.
class Bracket {
 public:
  Bracket(PCARD_DATA card, Refresh refresh, const char* name) : name_(name), status_(cmEnter(card, refresh, token_)) {}
  Bracket(const Bracket&) = delete;
  Bracket& operator=(const Bracket&) = delete;
  ~Bracket() {
    if (token_) cmLeave(*token_, name_, free_);
  }

  bool isEntered() const { return token_ != nullptr; }
  Status status() const { return status_; }
  // Only after a status of kOk.
  PkcsToken& token() const { return *token_; }
  void freeTokenOnLeave() { free_ = true; }

 private:
  // First in and last out, so that they cover cmLeave's writing of the cache file too.
  const CallWaitBudget budget_;
  const PropCallScope settings_;
  PkcsToken* token_ = nullptr;
  const char* name_;
  bool free_ = false;
  Status status_;
};

// For code that a server-mode token can reach: without an engine, traces `message` and gives kScardInvalidParameter.
Status cmRequireEngine(const PkcsToken& token, const char* message = "Invalid cardmdEngine");

}  // namespace vornik
