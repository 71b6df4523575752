#include "minidriver/card_data.h"

#include <cstddef>

#include "minidriver/caller.h"
#include "pkcs11/token/token.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr size_t recordSize(DWORD version) {
  if (version >= CARD_DATA_VERSION_SEVEN) return sizeof(CARD_DATA);
  if (version == CARD_DATA_VERSION_SIX) return offsetof(CARD_DATA, pfnCspUnpadData);
  if (version == CARD_DATA_VERSION_FIVE) return offsetof(CARD_DATA, pfnCardGetChallengeEx);
  return offsetof(CARD_DATA, pfnCardDeriveKey);
}

}  // namespace

bool cmIsRecordWritable(PCARD_DATA card) {
  return isWritable(card, recordSize(CARD_DATA_VERSION_FOUR)) && isWritable(card, recordSize(card->dwVersion));
}

bool cmHasAllocators(const CARD_DATA& card) {
  return isCallable(card.pfnCspAlloc) && isCallable(card.pfnCspReAlloc) && isCallable(card.pfnCspFree);
}

Status cmGetToken(PCARD_DATA card, PkcsToken*& token) {
  if (!isReadable(card, recordSize(CARD_DATA_VERSION_FOUR)) || card->dwVersion < CARD_DATA_VERSION_FOUR ||
      !cmHasAllocators(*card)) {
    return refuse(kScardInvalidParameter, "cmEnter - card check failed");
  }
  if (!isReadable(card->pvVendorSpecific, sizeof(PkcsToken)))
    return refuse(kScardInvalidParameter, "cmEnter - token is NULL");
  token = static_cast<PkcsToken*>(card->pvVendorSpecific);
  return kOk;
}

}  // namespace vornik
