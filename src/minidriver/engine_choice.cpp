#include "minidriver/engine_choice.h"

#include "minidriver/caller.h"
#include "ostrel/engine/descriptors.h"

namespace vornik {
namespace {

// A caller that names the simulated token leaves the choice to the ATR that the reader reported.
constexpr auto kSimulatedTokenAtr = [] {
  ByteArray<15> atr{0x3B, 0xE5, 0x00, 0xFF, 0xC1, 0x10, 0x31, 0xFE, 'U', 'V', 'K', 'S', 'I', 'M'};
  for (const uint8_t byte : ByteView(atr).subspan(1, atr.size() - 2)) atr.back() ^= byte;
  return atr;
}();

constexpr const OSR_ENGINE* kEngines[] = {&osrMdEngine, &osrNetEngine};

}  // namespace

Status cmSelectEngine(const PkcsToken& token, const OSR_ENGINE*& engine) {
  ByteView atr;
  TRY(callerBytes(token.cardData->pbAtr, token.cardData->cbAtr, atr));
  if (equalBytes(atr, kSimulatedTokenAtr)) atr = token.slot.atr;

  for (const OSR_ENGINE* const candidate : kEngines) {
    if (candidate->atrMatch(atr) != kOk) continue;
    engine = candidate;
    return kOk;
  }
  return kScardUnknownCard;
}

}  // namespace vornik
