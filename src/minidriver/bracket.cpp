#include "minidriver/bracket.h"

#include "minidriver/bracket_trace.h"
#include "minidriver/card_data.h"
#include "minidriver/reader_state.h"
#include "minidriver/refresh.h"
#include "pkcs11/token/slot_mutex.h"
#include "pkcs11/token/token_list.h"
#include "property/property.h"

namespace vornik {
namespace {

void installCallerHandles(PkcsToken& token, PCARD_DATA card) {
  PCSC_SLOT& pcsc = token.slot.pcsc;
  kTrace.handle("card->hScard", card->hScard).handle("card->hSCardCtx", card->hSCardCtx).handle("cardh", pcsc.hCard);
  pcsc.savedCard = std::exchange(pcsc.hCard, card->hScard);
  pcsc.hContext = card->hSCardCtx;
  pcsc.callerHandleInstalled = true;
  token.cardData = card;
}

void restoreHandles(PCSC_SLOT& pcsc) {
  pcsc.callerHandleInstalled = false;
  pcsc.lastCallCard = std::exchange(pcsc.hCard, pcsc.savedCard);
}

bool mustRefresh(PkcsToken& token, Refresh refresh) {
  switch (refresh) {
    case Refresh::kAlways: return true;
    case Refresh::kUnlessServer: return !token.isServerSKI;
    case Refresh::kKeepChallenge: return !cmIsBound(token) || cmReaderStateChanged(token);
    case Refresh::kNever: break;
  }
  return false;
}

}  // namespace

Status cmEnter(PCARD_DATA card, Refresh refresh, PkcsToken*& entered) {
  const TraceScope trace(kBracketModule);
  trace.dec("updateTransaction", refresh == Refresh::kAlways || refresh == Refresh::kUnlessServer);
  return trace.run([&] {
    PkcsToken* token = nullptr;
    TRY(cmGetToken(card, token));
    TRY(cmSlotMutexLock(*token));
    entered = token;
    installCallerHandles(*token, card);

    // cmLeave saves the card's state for the reader's other tokens, so every entry must start from theirs.
    cmSyncCardState(*token, SyncDirection::kRestore);
    if (mustRefresh(*token, refresh)) return cmUpdateTransaction(*token);
    cmBeginCaches(*token);
    return kOk;
  });
}

void cmLeave(PkcsToken& token, const char* name, bool free) {
  const TraceScope trace(kBracketModule);
  trace.dec("bFree", free);
  trace.run([&] {
    if (token.publicCache.dirty) ignoreStatus(vkCacheFlushPersistentData(token.publicCache, token.marker));
    cmEndCaches(token);
    cmSyncCardState(token, SyncDirection::kSave);
    cmNoticeReset(token);
    restoreHandles(token.slot.pcsc);
    token.lastCallName = name;

    if (free) {
      // The channel stays open for the reader's other tokens. Cleaning touches what they share, so it needs the mutex.
      ignoreStatus(vkPropSetThreadInt(kPropReleaseSM, 0));
      token.cardData->pvVendorSpecific = nullptr;
      cleanToken(token);
    }
    ignoreStatus(cmSlotMutexUnlock(token));
    if (free) destroyToken(token);
  });
}

Status cmRequireEngine(const PkcsToken& token, const char* message) {
  return token.cardmdEngine ? kOk : refuse(kScardInvalidParameter, message);
}

}  // namespace vornik
