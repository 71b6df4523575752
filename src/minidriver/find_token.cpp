#include "minidriver/find_token.h"

#include "minidriver/bracket_trace.h"
#include "minidriver/refresh.h"
#include "pkcs11/token/core.h"
#include "pkcs11/token/reentry.h"
#include "pkcs11/token/slot_mutex.h"
#include "tool/base/once.h"
#include "tool/base/thread_data.h"
#include "tool/host/session.h"
#include "tool/pcsc/pcsc.h"

namespace vornik {
namespace {

struct Reader {
  PathString name;
  size_t nameLength = 0;
  InlineBytes<kMaxAtrSize> atr;
  DWORD protocol = kProtocolUndefined;
};

Status serverReader(Reader& reader) {
  reader.name = PathString("Server Mode");
  reader.nameLength = kMaxPath;
  return reader.atr.resize(kMaxAtrSize);
}

Status callersReader(const CARD_DATA& card, Reader& reader) {
  auto nameSize = static_cast<DWORD>(reader.name.storage().size());
  auto atrSize = static_cast<DWORD>(reader.atr.storage().size());
  DWORD state = 0;
  const LONG rv = SCardStatusA(card.hScard, reader.name.storage().data(), &nameSize, &state, &reader.protocol,
                               reader.atr.data(), &atrSize);
  if (rv != SCARD_S_SUCCESS) {
    kTrace.hex("rv", rv).message("SCardStatus failed");
    return setLastSCardError(static_cast<uint32_t>(rv));
  }
  kTrace.str("reader", reader.name.c_str()).message("SCardStatus");
  reader.nameLength = reader.name.size();
  const bool sameAtr = reader.atr.resize(atrSize) == kOk && equalBytes(reader.atr, {card.pbAtr, card.cbAtr});
  return sameAtr ? kOk : kScardUnknownCard;
}

constinit Once coreInitialization;

void initializeCore() {
  reenterTransaction = cmReenterTransaction;
  ignoreStatus(C_Initialize(nullptr));
}

// Two sessions may each have a reader of the same name, and must not share one card's state.
ReaderNameSuffix uniqueSuffix() {
  if (isRemoteSession()) return {getSessionClientName(getProcessSessionId()), true};
  ReaderNameSuffix suffix;
  ignoreStatus(MakeUniqueReaderName(suffix));  // a thread that impersonates nobody needs none
  return suffix;
}

void placeInReader(PkcsToken& token, const Reader& reader) {
  const ReaderNameSuffix suffix = uniqueSuffix();
  token.slotType = &pcscSlotType;
  token.slot.name = reader.name;
  token.slot.name.append(suffix.text.view());
  token.slot.atr = reader.atr;
  token.slot.serial = 1;
  token.slot.pcsc.activeProtocol = reader.protocol;
  token.readerNameLength = reader.nameLength;
  token.remoteReader = suffix.remote;
  kTrace.str("reader", token.slot.name.c_str()).message("Unique reader name");
}

}  // namespace

Status cmFindToken(PCARD_DATA card, DWORD flags, OwnedToken& found) {
  const TraceScope trace(kBracketModule);
  trace.handle("card", card).handle("card->hScard", card->hScard).handle("card->hSCardCtx", card->hSCardCtx);
  trace.hex("dwFlags", flags);
  return trace.run([&] {
    const bool serverMode = flags == CARD_SECURE_KEY_INJECTION_NO_CARD_MODE;
    Reader reader;
    TRY(serverMode ? serverReader(reader) : callersReader(*card, reader));
    coreInitialization.run(initializeCore);

    OwnedToken token(newToken());
    if (!token) return kScardNoMemory;
    token->cardData = card;
    token->isServerSKI = serverMode;
    token->parentWindow = kNoParentWindow;
    placeInReader(*token, reader);
    TRY(cmSlotMutexCreate(*token));

    found = std::move(token);
    trace.handle("*pToken", found.get());
    return kOk;
  });
}

}  // namespace vornik
