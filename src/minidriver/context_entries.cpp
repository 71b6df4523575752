#include "minidriver/context_entries.h"

#include "minidriver/caller.h"
#include "minidriver/card_call.h"
#include "minidriver/card_data.h"
#include "minidriver/find_token.h"
#include "minidriver/operation_table.h"
#include "pkcs11/object/constants.h"
#include "pkcs11/policy/crypto_policy.h"
#include "pkcs11/reader/reader_features.h"
#include "pkcs11/token/core.h"
#include "pkcs11/token/last_results.h"
#include "tool/base/module.h"
#include "tool/base/scope_exit.h"
#include "tool/base/table.h"
#include "tool/pcsc/pcsc.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"cmMain"};
constexpr char kAcquireContext[] = "CardAcquireContext";

// Flags that make CardAcquireContext answer a question instead of binding a record.
struct VendorQuery {
  DWORD flags;
  const char* message;
  const char* name;
  const std::atomic<uint32_t>& answer;
};

constexpr VendorQuery kVendorQueries[] = {
    {0x80000010, "Get Last Error", "dwLastError", dwLastError},
    {0x80000011, "Get Last Login Error", "dwLastLoginError", dwLastLoginError},
    {0x80000012, "Get Last Change PIN Error", "dwLastChangePinError", dwLastChangePinError},
    {0x80000013, "Get Last PIN Info Id", "dwLastPinInfoId", dwLastPinInfoId},
};

DWORD answerVendorQuery(DWORD flags) {
  const auto* const query = findRow(kVendorQueries, flags, &VendorQuery::flags);
  if (!query) return kScardInvalidParameter;
  const uint32_t answer = query->answer;
  kTrace.hex(query->name, answer).message(query->message);
  return answer;
}

Status checkRecord(PCARD_DATA card, bool serverMode) {
  TRY(requireParameter(cmIsRecordWritable(card) && cmHasAllocators(*card)));
  if (serverMode) {
    TRY(requireParameter(card->dwVersion != CARD_DATA_VERSION_FIVE && card->dwVersion != CARD_DATA_VERSION_SIX));
  } else {
    std::wstring_view cardName;
    TRY(requireParameter(card->pbAtr && isReadable(card->pbAtr, card->cbAtr)));
    TRY(callerText(card->pwszCardName, cardName));
    if (card->hScard == 0) return kScardInvalidHandle;
  }
  return card->dwVersion < CARD_DATA_VERSION_FOUR ? kErrRevisionMismatch : kOk;
}

// Asks the card's engine and the crypto policy what this context can offer.
Status negotiate(PkcsToken& token, Offer& offer) {
  uint32_t version = 0;
  TRY(token.cardmdEngine->getVersion(token, version));
  if (version < CARD_DATA_VERSION_FOUR) return kErrRevisionMismatch;
  TRY(token.engine->acquireContextHook(token));

  KEY_SIZE_INFO sizes;
  const Status rv = cryptoPolicyGetTokenKeySizes(token, CKK_EC, sizes);
  if (isPassingFailure(rv)) return rv;  // or the context would lack the curves for as long as it lives
  offer.version = std::min<DWORD>(offer.version, version);
  offer.ellipticCurves = rv == kOk && sizes.minimum > 0;
  return kOk;
}

Status bindRecord(PCARD_DATA card, DWORD flags) {
  OwnedToken token;
  TRY(cmFindToken(card, flags, token));
  card->pvVendorSpecific = token.get();

  Offer offer{.version = std::min<DWORD>(card->dwVersion, CARD_DATA_VERSION_SEVEN), .ellipticCurves = true};
  Bracket bracket(card, Refresh::kUnlessServer, kAcquireContext);
  if (bracket.isEntered()) std::ignore = token.release();  // the record owns it from here
  ScopeExit unbind([&] {
    card->pvVendorSpecific = nullptr;
    bracket.freeTokenOnLeave();
  });
  TRY(bracket.status());
  if (!bracket.token().isServerSKI) TRY(negotiate(bracket.token(), offer));

  cmFillOperations(*card, offer);
  unbind.dismiss();
  return kOk;
}

Status acquireContext(PCARD_DATA card, DWORD flags) {
  TRY(checkRecord(card, flags == CARD_SECURE_KEY_INJECTION_NO_CARD_MODE));
  TRY(moduleAttachStatus());
  const SCARDHANDLE handle = card->hScard;
  if (handle == 0) return bindRecord(card, flags);

  TRY(pcscSCardBeginTransaction(handle));
  const ScopeExit endTransaction([&] { ignoreStatus(pcscSCardEndTransaction(handle)); });
  return bindRecord(card, flags);
}

}  // namespace

extern "C" DWORD WINAPI CardAcquireContext(PCARD_DATA card, DWORD dwFlags) {
  const CardCall call(kModule, card, kAcquireContext);
  call.hex("dwFlags", dwFlags);
  return call.runUnbracketed([&] {
    logVersionInfo();
    if (cmIsRecordWritable(card)) card->pvVendorSpecific = nullptr;
    if (dwFlags > CARD_SECURE_KEY_INJECTION_NO_CARD_MODE) return answerVendorQuery(dwFlags);
    return cmMapError(acquireContext(card, dwFlags));
  });
}

DWORD WINAPI CardDeleteContext(PCARD_DATA card) {
  return CardCall(kModule, card).runUnbracketed([&] {
    if (!cmIsRecordWritable(card)) return cmMapError(kScardInvalidParameter);
    Bracket bracket(card, Refresh::kNever, "CardDeleteContext");
    bracket.freeTokenOnLeave();
    return cmMapError(bracket.status());
  });
}

DWORD WINAPI CardQueryCapabilities(PCARD_DATA card, PCARD_CAPABILITIES pCardCapabilities) {
  return CardCall(kModule, card).run(Refresh::kUnlessServer, [&](PkcsToken& /*token*/) {
    TRY(requireWritable(pCardCapabilities));
    if (pCardCapabilities->dwVersion > CARD_CAPABILITIES_CURRENT_VERSION) return kErrRevisionMismatch;
    pCardCapabilities->fCertificateCompression = FALSE;
    pCardCapabilities->fKeyGen = TRUE;
    return kOk;
  });
}

}  // namespace vornik
