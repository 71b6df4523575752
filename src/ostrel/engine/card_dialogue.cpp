#include "ostrel/engine/card_dialogue.h"

#include "ostrel/channel/applet.h"
#include "ostrel/channel/applet_version.h"
#include "ostrel/channel/mutual_auth.h"
#include "ostrel/channel/send.h"
#include "ostrel/channel/trust.h"
#include "ostrel/engine/atr.h"
#include "ostrel/engine/card_queries.h"
#include "ostrel/engine/configuration.h"
#include "ostrel/engine/kept_values.h"
#include "ostrel/files/file_commands.h"
#include "ostrel/keys/key_queries.h"
#include "ostrel/reader/pin_pad.h"
#include "pkcs11/reader/reader_features.h"
#include "property/property.h"
#include "tool/base/scope_exit.h"
#include "tool/pcsc/pcsc.h"

namespace vornik {
namespace {

constexpr char kCacheFullSM[] = "isFullSM";

// The values of "MutualAuthType" that overrule the card.
constexpr int32_t kMutualAuthOff = 0;
constexpr int32_t kMutualAuthEcc = 2;

// In the first byte of the secure-messaging capability.
constexpr uint8_t kFullSmOverContact = 0x0F;
constexpr uint8_t kFullSmOverContactless = 0xF0;

// A reader that cannot describe itself is used as a regular one.
Status loadReaderConfig(TOKEN_CONTEXT& token) {
  READER_CONFIG config;
  if (!pcscDropLostConnection(token, getReaderConfigOnly(token, config))) return kOk;
  kTrace.message("SCARD_E_COMM_DATA_LOST received. Reconnecting");
  return osr_resetSlot(token);
}

// The engine's init may have just checked the applet, and taken up its answer.
Status loadApplet(TOKEN_CONTEXT& token) {
  TRY(osr_ensureAppletSelected(token, Renew::kYes));
  TRY(osr_loadAppletVersion(token));
  const CardVersion& version = token.osr.appVersion;
  const bool late43 = version.major == 4 && version.minor == 3 && version.build > 4;
  return late43 || osr_isLatePlusApplet(token.osr) ? osr_getAppletFipsConfig(token) : kOk;
}

void applyMutualAuthSetting(OSR_SHARED_STATE& osr) {
  if (vkPropCheckNoDefault() != kOk) return;
  const int32_t setting = vkPropGetIntValue(kPropMutualAuthType);
  if (setting == kMutualAuthOff) osr.maType = kMaNone;
  if (setting == kMutualAuthEcc) osr.maType = osr_mutualAuthTypeOf(osr);
  kTrace.str("mode", osr.maType != kMaNone ? "ECC" : "AES - !!! NOT SUPPORTED !!!").message("Mutual authentication");
}

const char* sessionKeyTypeName(MutualAuthType type) {
  if (type == kMaNone) return "AES";
  return type == kMaAes128 ? "ECC-AES128" : "ECC-AES256";
}

bool isFullSmForced(const OSR_SHARED_STATE& osr) {
  return osr_isAppletVersion(osr, 4, 3, 5) && osr.isFIPS && osr.fipsLevel() == 2 &&
         vkPropGetIntValue(kPropFullSMMode) != 0;
}

// A card that wants every command protected gives its capability file through the channel alone.
Status askFullSM(TOKEN_CONTEXT& token) {
  token.osr.currentFile = 0;  // whoever decides selects that file again afterwards, once
  TRY(osr_openSM(token));
  if (isFullSmForced(token.osr)) {
    token.osr.fullSM = true;
    return kOk;
  }
  bool isCtl = false;
  TRY(osr_isContactless(token, isCtl));
  SmacInfo capability{};
  const Status rv = osr_allowRefusal(token, osr_GetSMACInfo(token, capability));
  token.osr.fullSM = (capability.front() & (isCtl ? kFullSmOverContactless : kFullSmOverContact)) != 0;
  osr_closeSM(token);
  return rv;
}

Status decideFullSM(TOKEN_CONTEXT& token) {
  if (token.osr.isFullSmAssured()) return kOk;  // nothing that the card could add would make it stricter
  if (const auto cached = cacheGetU32(osr_cacheFor(token, kCacheFullSM), kCacheFullSM)) {
    token.osr.fullSM = *cached != 0;
    return kOk;
  }
  token.osr.fullSM = false;
  if (osr_ppadIsOwnReader(token)) {
    kTrace.message("Reader does not support SM");
    return kOk;
  }
  if (token.osr.maType == kMaNone) return kOk;
  TRY(askFullSM(token));
  const bool learnt = *token.osr.fullSM;
  cacheSetU32(osr_cacheFor(token, kCacheFullSM), kCacheFullSM, learnt);
  // Also where other processes may believe it, which they do only when it is on (believeFullSM).
  cacheSetU32(token.publicCache, kCacheFullSM, learnt);
  return kOk;
}

Status decideChannel(TOKEN_CONTEXT& token) {
  const TraceScope trace(kConfigModule);
  return trace.run([&] {
    if (token.osr.maType == kMaUndecided) TRY(osr_decideMutualAuth(token));
    TRY(decideFullSM(token));
    trace.flag("token->osr.isFullSM", token.osr.isFullSmAssured());
    return kOk;
  });
}

// What needs no command and can only protect more: the setting that forces the channel on some cards, and a cache file
// that says that the card wants it. Only a file that this account's processes or the system wrote is read at all, and
// from it only "on" is believed. Every command then goes through the channel, which checks the card's key as it opens.
void believeFullSM(TOKEN_CONTEXT& token) {
  if (isFullSmForced(token.osr)) {
    token.osr.fullSM = true;
    return;
  }
  const auto said = cacheGetU32(token.publicCache, kCacheFullSM);
  if (!said || *said == 0) return;
  token.osr.fullSM = true;
  kTrace.message("Full secure messaging, as the cache file says");
}

Status decideChannelOnce(TOKEN_CONTEXT& token) {
  if (token.osr.channelDecided || token.osr.deciding) return kOk;
  token.osr.deciding = true;
  const ScopeExit decided([&] { token.osr.deciding = false; });
  const uint16_t selected = token.osr.currentFile;
  TRY(decideChannel(token));
  token.osr.channelDecided = true;
  return osr_reselectFile(token, selected);
}

}  // namespace

Status osr_decideMutualAuth(TOKEN_CONTEXT& token) {
  TRY(osr_getEccMAKeys(token));
  bool isCtl = false;
  TRY(osr_isContactless(token, isCtl));
  if (isCtl) {
    PROPERTY_FILE properties;
    TRY(osr_allowRefusal(token, allowStatus(kErrEndOfData, osr_getPropertyEx(token, properties))));
    if (properties.contactlessWithoutMa == 1) token.osr.maType = kMaNone;
  }
  applyMutualAuthSetting(token.osr);
  // A card that has no channel here has none to put every command through, whatever a cache file said.
  if (token.osr.maType == kMaNone && !token.osr.channelDecided) token.osr.fullSM.reset();
  kTrace.str("sessionKeyType", sessionKeyTypeName(token.osr.maType)).message("Mutual authentication KDF");
  return kOk;
}

Status osr_decideChannel(TOKEN_CONTEXT& token) {
  if (token.osr.noSM) return kOk;
  Status rv = decideChannelOnce(token);
  if (rv == kOk) rv = osr_requireTrustedCard(token);
  if (rv != kOk) {
    // The next operation decides afresh, with the settings and the card as they are then.
    token.osr.maType = kMaUndecided;
    token.osr.channelDecided = false;
  }
  return rv;
}

Status osr_decideChannelForPin(TOKEN_CONTEXT& token) {
  const Status rv = osr_decideChannel(token);
  return rv == kErrKeyNotTrusted ? rv : osr_pinChannelResult(rv);
}

Status osr_isFullSM(TOKEN_CONTEXT& token, bool& isFullSM) {
  if (!token.osr.isFullSmAssured()) TRY(osr_decideChannel(token));
  isFullSM = token.osr.isFullSmAssured();
  return kOk;
}

Status osr_requireTrustedCard(TOKEN_CONTEXT& token) {
  if (token.osr.noSM || token.osr.cardTrusted) return kOk;
  return TraceScope(kConfigModule).run([&] {
    if (token.osr.maType == kMaUndecided) TRY(osr_decideMutualAuth(token));  // which names the issuer's key
    Buffer encoded;
    EccPoint cardKey;
    TRY(osr_getEccExponent(token, token.osr.isOnMA, encoded));
    TRY(osr_eccPointDecode(encoded, cardKey));
    TRY(osr_checkCardKey(token, cardKey));
    token.osr.cardTrusted = true;
    return kOk;
  });
}

Status osrLoadTokenConfig(TOKEN_CONTEXT& token) {
  return TraceScope(kConfigModule).run([&] {
    TRY(osr_getKelvarIdentification(token));
    TRY(loadReaderConfig(token));
    TRY(loadApplet(token));

    token.osr.tokenInfoFlag = false;
    TRY(osr_isEepromMemTrusty(token));

    // The interface, the channel, the card's key and whether the user's PIN is global are asked for by the first
    // operation that needs them.
    token.osr.globalPin.reset();
    osr_detectVirtualCard(token);
    if (!token.osr.noSM) believeFullSM(token);
    return kOk;
  });
}

void osr_detectVirtualCard(TOKEN_CONTEXT& token) {
  if (!osr_isVirtualCardAtr(token.slot.atr)) return;
  token.osr.isVirtual = token.osr.noSM = true;
  kTrace.message("Detected RZT client ATR; No SM forced");
}

void osr_forgetFullSM(TOKEN_CONTEXT& token) {
  cacheClear(osr_cacheFor(token, kCacheFullSM), kCacheFullSM);
  token.osr.fullSM.reset();
  token.osr.channelDecided = false;
}

}  // namespace vornik
