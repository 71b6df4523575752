#include "minidriver/refresh.h"

#include "minidriver/bracket_trace.h"
#include "minidriver/engine_choice.h"
#include "minidriver/reader_state.h"
#include "ostrel/table/sync.h"
#include "pkcs11/token/token_service.h"
#include "property/property.h"
#include "tool/base/clock.h"
#include "tool/base/scope_exit.h"

namespace vornik {
namespace {

struct Logins {
  bool user = false;
  bool admin = false;
};

void forgetSerial(PkcsToken& token) { token.serial.fill(' '); }

void initCaches(PkcsToken& token) {
  vkCacheInit(token.publicCache, true, token.serial);
  vkCacheInit(token.privateCache, false, token.serial);
}

// Only a forced reload closes the channel and clears what the reader's tokens share.
void finalizeEngine(PkcsToken& token, bool force) {
  if (!token.engine) return;
  ignoreStatus(vkPropSetThreadInt(kPropReleaseSM, force));
  ignoreStatus(token.engine->final(token));
  ignoreStatus(vkPropSetThreadInt(kPropReleaseSM, 0));
}

// Nothing that was learnt from the last card, or typed for it, may be applied to the next.
void forgetCard(PkcsToken& token) {
  token.secondAuth.reset();
  token.adminPin.reset();
  token.userPin.reset();
  token.userPinCopy.reset();
  token.osr.loginFlags = {};
  token.osr.rolePins = {};
  token.osr.pinPending = false;
  token.lastCallName = {};
  token.fwLoaded = false;
  token.marker = {};
  token.markerLocalValid = false;
  forgetSerial(token);
  initCaches(token);
}

Status bindEngine(PkcsToken& token, bool force) {
  finalizeEngine(token, force);
  forgetCard(token);

  const OSR_ENGINE* engine = nullptr;
  TRY(cmSelectEngine(token, engine));
  TRY(osr_attachReaderState(token));
  token.cardTokenClass = engine->cardTokenClass;
  token.cardmdEngine = engine->cardmdEngine;
  cmSyncCardState(token, SyncDirection::kRestore);
  TRY(engine->init(token));
  token.engine = engine;
  token.engineFlags = 0;
  return kOk;
}

Status loadSerial(PkcsToken& token, bool askService) {
  if (!askService || getCachedSN(token, token.serial) != kOk) {
    forgetSerial(token);
    TRY(token.engine->getSN(token, token.serial));
    ignoreStatus(setCachedSN(token, &token.serial));
  }
  if (token.serial[0] == '\0') return kErrNoAnswerData;
  initCaches(token);
  return kOk;
}

// A role stays logged in only while the engine confirms it.
Logins confirmLogins(PkcsToken& token) {
  if (!token.userLogin && !token.adminLogin) return {};
  Logins confirmed;
  ignoreStatus(token.engine->checkLoginState(token, &confirmed.user, &confirmed.admin));
  return {token.userLogin && confirmed.user, token.adminLogin && confirmed.admin};
}

Status loadMarker(PkcsToken& token, bool askService, bool markerIsNew) {
  token.markerUnconfirmed = false;
  if (askService && !markerIsNew && getCachedMarker(token, token.marker) == kOk) return kOk;
  vkCacheFree(token.publicCache);
  if (!markerIsNew) TRY(token.engine->getMarker(token, token.marker));
  ignoreStatus(setCachedMarker(token, &token.marker));
  return kOk;
}

Status finishBinding(PkcsToken& token) {
  if (token.engine->postInit) TRY(token.engine->postInit(token));
  uint32_t flags = 0;
  if (token.engine->getEngineFlags && token.engine->getEngineFlags(token, flags) == kOk) token.engineFlags = flags;
  return kOk;
}

void storeLogins(PkcsToken& token, Logins logins) {
  token.userLogin = logins.user;
  token.adminLogin = logins.admin;
  kTrace.dec("newAdminLogin", logins.admin).dec("newUserLogin", logins.user).message("Login state");
}

bool isSameCard(PkcsToken& token, bool force) {
  const uint32_t oldState = token.scardState;
  cmCheckCardPresent(token);
  if (!force && oldState != 0 && token.scardState == oldState && cmIsBound(token)) return true;
  kTrace.hex("oldScardState", oldState).hex("token->scardState", token.scardState).message("Changed smartcard state");
  return false;
}

Status refresh(PkcsToken& token, bool force, const CardMarker* newMarker) {
  if (token.isServerSKI) return kScardUnknownCard;
  const bool isNew = !isSameCard(token, force);
  const bool askService = !token.remoteReader && !force;
  const bool markerIsNew = newMarker && !isNew;
  if (markerIsNew) {
    token.marker = *newMarker;
    cmEndCaches(token);
  }
  if (isNew) TRY(bindEngine(token, force));

  TRY(token.engine->lock(token));
  ScopeExit unlock([&] { ignoreStatus(token.engine->unlock(token)); });
  if (isNew) TRY(loadSerial(token, askService));
  const Logins logins = isNew ? Logins{} : confirmLogins(token);
  TRY(loadMarker(token, askService, markerIsNew));
  cmBeginCaches(token);
  if (isNew) TRY(finishBinding(token));
  unlock.dismiss();

  storeLogins(token, logins);
  token.lastUpdateMs = static_cast<uint64_t>(toolUtcMs());
  return kOk;
}

}  // namespace

bool cmIsBound(const PkcsToken& token) {
  return token.engine && token.isSerialKnown() && (token.osr.configured || !token.engine->postInit);
}

Status cmUpdateTransaction(PkcsToken& token) {
  const Status rv = cmUpdateTransactionEx(token, false, nullptr);
  if (rv == kOk) return kOk;
  kTrace.hex("rv", rv).message("REESTABLISH");
  return cmUpdateTransactionEx(token, true, nullptr);
}

Status cmUpdateTransactionEx(PkcsToken& token, bool force, const CardMarker* newMarker) {
  const TraceScope trace(kBracketModule);
  trace.dec("forceUpdate", force).buf("newMarker", newMarker ? ByteView(*newMarker) : ByteView());
  return trace.run([&] {
    const Status rv = refresh(token, force, newMarker);
    if (rv != kOk) forgetSerial(token);  // or a card that was refused would count as the unchanged one next time
    return rv;
  });
}

Status cmReenterTransaction(PkcsToken& token) {
  const CardSerial serial = token.serial;
  TRY(cmUpdateTransactionEx(token, false, nullptr));
  return token.serial == serial ? kOk : kErrCardRemoved;
}

void cmNoticeReset(PkcsToken& token) {
  if (std::exchange(token.slot.pcsc.cardWasReset, false)) forgetSerial(token);
}

void cmBeginCaches(PkcsToken& token) {
  if (!token.isSerialKnown()) return;
  ignoreStatus(vkCacheBeginTransaction(token.publicCache, token.marker));
  ignoreStatus(vkCacheBeginTransaction(token.privateCache, token.marker));
}

void cmEndCaches(PkcsToken& token) {
  ignoreStatus(vkCacheEndTransaction(token.publicCache, token.marker));
  ignoreStatus(vkCacheEndTransaction(token.privateCache, token.marker));
}

void cmSyncCardState(PkcsToken& token, SyncDirection direction) {
  if (token.cardmdEngine) ignoreStatus(token.cardmdEngine->sync(token, direction));
}

}  // namespace vornik
