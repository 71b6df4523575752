/*
 * Answers the attributes that show a card's chip, model, applet version and kind. For the chip and
 * the model, a value in the card's configuration file wins; otherwise bytes of `identify` are
 * looked up in one table, so both names come from the same row. A .NET card is not looked up
 * there: its model follows from the version in appVersion. The ATR counts only for an MD card that
 * no row fits.
 */
#include "ostrel/engine/card_texts.h"

#include "ostrel/engine/atr.h"
#include "ostrel/engine/configuration.h"
#include "ostrel/net/net_card.h"
#include "pkcs11/object/attribute.h"
#include "pkcs11/reader/token_identity.h"
#include "tool/base/text.h"

namespace vornik {
namespace {

constexpr char kCacheIsStrevan[] = "isStrevan";

constexpr std::string_view kNotAvailable = "N/A";
constexpr std::string_view kDefaultModel = "Ostrel";

constexpr std::string_view kTokenReaderNames[] = {"Tralmor Token JC", "Tralmor Vornik"};

// Either sign is enough: a firmware version other than 0, or a slot name that begins with one of
// the names above.
bool sitsInOwnToken(TOKEN_CONTEXT& token) {
  const auto namesIt = [&](std::string_view name) { return token.slot.name.view().starts_with(name); };
  return tokenGetFwVersion(token) != 0 || std::ranges::any_of(kTokenReaderNames, namesIt);
}

// Fits whatever the card has in that byte, so a row cannot ask for a byte that is 0.
constexpr uint8_t kAny = 0;

struct Chip {
  uint8_t family;  // these three are bytes 2, 3 and 5 of `identify`
  uint8_t variant;
  uint8_t filter;
  std::string_view name;
  std::string_view cardModel;
  std::string_view tokenModel = {};  // for a chip that is also built into a USB token
  bool (*isToken)(TOKEN_CONTEXT& token) = nullptr;
};

// The first row that fits counts.
constexpr Chip kChips[] = {
    {'#', kAny, kAny, "K390/SM04", "Ostrel MX 2100 MIFARE 1K"},
    {'A', '=', kAny, "K417/Build1.17", "Ostrel MX 610-FIPS"},
    {'A', kAny, kAny, "K417/Build1.8", "Ostrel MX 610-ICP"},
    {'C', '?', 'p', "K418/Filt17", "Ostrel MX 620 B", "Tralmor Vornik 4400 CC", sitsInOwnToken},
    {'C', '?', kAny, "K418/Filt15", "Ostrel MX 620"},
    {'C', kAny, kAny, "K418/Filt42", "Ostrel MX 2100"},
    {'I', kAny, kAny, "TRX219", "Pavo PKI card"},
    {'S', kAny, kAny, "TRX220", "Ostrel MX 2101 Mifare-Desfire"},
    {'V', 'Q', kAny, "K452", "Ostrel MX 610-FIPS Rev B", "Tralmor Vornik 4700", osr_hasKeyContainerConfig},
};

// With 'C', '?' and 'p' in bytes 2, 3 and 5, the row of K418/Filt17 fits; with another byte 5 it
// is K418/Filt15, and with another byte 3 K418/Filt42. So a narrower row must stand before the
// wider ones of its family. Null when no family fits, as with an `identify` of zeros.
const Chip* findChip(const OSR_SHARED_STATE& osr) {
  const auto fits = [&](uint8_t wanted, size_t index) { return wanted == kAny || wanted == osr.identify[index]; };
  const Chip* const chip = std::ranges::find_if(
      kChips, [&](const Chip& row) { return fits(row.family, 2) && fits(row.variant, 3) && fits(row.filter, 5); });
  return chip != std::end(kChips) ? chip : nullptr;
}

bool isStrevan(TOKEN_CONTEXT& token) {
  // A cached 0 is an answer too: only a missing value leads to the ATR.
  if (const auto cached = cacheGetU32(token.publicCache, kCacheIsStrevan)) return *cached != 0;
  const bool strevan = osr_isStrevanAtr(token.slot.atr) == kOk;
  cacheSetU32(token.publicCache, kCacheIsStrevan, strevan);
  return strevan;
}

std::string_view netModel(const CardVersion& service) {
  if (service.major == 6) return "Ostrel .NET v2+";
  return service.major == 7 ? "Ostrel .NET v3" : kDefaultModel;
}

std::string_view mdModel(TOKEN_CONTEXT& token) {
  if (token.osr.isVirtual) return "Tralmor Ostrel Virtual Smart Card";
  const Chip* const chip = findChip(token.osr);
  if (!chip) return isStrevan(token) ? "Strevan K5" : kDefaultModel;
  // A row without a test, or whose test says no, gives the card's name.
  return chip->isToken && chip->isToken(token) ? chip->tokenModel : chip->cardModel;
}

}  // namespace

Status osr_getChipName(TOKEN_CONTEXT& token, ATT_NODE& attribute) {
  bool configured = false;
  TRY(osr_findConfiguredValue(token, attribute, configured));
  if (configured) return kOk;
  const Chip* const chip = token.osr.isNet ? nullptr : findChip(token.osr);
  attCopyOut(attribute, asBytes(chip ? chip->name : kNotAvailable));
  return kOk;
}

Status osr_getModelName(TOKEN_CONTEXT& token, ATT_NODE& attribute) {
  bool configured = false;
  TRY(osr_findConfiguredValue(token, attribute, configured));
  if (configured) return kOk;
  // netModel goes by appVersion, so the version is asked for before the name is chosen.
  if (token.osr.isNet) TRY(osrnet_getVersion(token));
  attCopyOut(attribute, asBytes(token.osr.isNet ? netModel(token.osr.appVersion) : mdModel(token)));
  return kOk;
}

Status osr_getAppletVersionString(TOKEN_CONTEXT& token, ATT_NODE& attribute) {
  const auto [major, minor, build, letter] = token.osr.appVersion;
  const char* const mdPattern = token.osr.isVirtual ? "Ostrel Virtual %d.%d.%d.%c" : "Ostrel Java Applet %d.%d.%d.%c";
  // An MD card shows the last number as a letter: 1 gives A and 3 gives C. A .NET card shows it as
  // a number.
  const auto text = token.osr.isNet ? PathString::format("Ostrel .Net  %d.%d.%d.%d", major, minor, build, letter)
                                    : PathString::format(mdPattern, major, minor, build, 'A' + letter - 1);
  attCopyOut(attribute, asBytes(withTerminator(text.c_str())));
  return kOk;
}

Status osr_setCardKindAttr(TOKEN_CONTEXT& token, ATT_NODE& attribute) {
  attReturnULong(attribute, token.osr.isNet ? kTokenKindNet : kTokenKindMd);
  return kOk;
}

}  // namespace vornik
