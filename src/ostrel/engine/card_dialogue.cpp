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
#include "ostrel/keys/key_queries.h"
#include "ostrel/reader/pin_pad.h"
#include "pkcs11/reader/reader_features.h"
#include "property/property.h"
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

Status loadApplet(TOKEN_CONTEXT& token) {
  TRY(osr_selectApplet(token, Renew::kYes));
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

Status decideMutualAuth(TOKEN_CONTEXT& token) {
  TRY(osr_getEccMAKeys(token));
  PROPERTY_FILE properties;
  TRY(osr_allowRefusal(token, allowStatus(kErrEndOfData, osr_getPropertyEx(token, properties))));
  if (token.osr.isCtl && properties.contactlessWithoutMa == 1) token.osr.maType = kMaNone;
  applyMutualAuthSetting(token.osr);
  kTrace.str("sessionKeyType", sessionKeyTypeName(token.osr.maType)).message("Mutual authentication KDF");
  return kOk;
}

bool isFullSmForced(const OSR_SHARED_STATE& osr) {
  return osr_isAppletVersion(osr, 4, 3, 5) && osr.isFIPS && osr.fipsLevel() == 2 &&
         vkPropGetIntValue(kPropFullSMMode) != 0;
}

// A card that wants every command protected gives its capability file through the channel alone.
Status askFullSM(TOKEN_CONTEXT& token) {
  token.osr.currentFile = 0;  // no read is under way, so the opening need not select it again
  TRY(osr_openSM(token));
  if (isFullSmForced(token.osr)) {
    token.osr.isFullSM = true;
    return kOk;
  }
  SmacInfo capability{};
  const Status rv = osr_allowRefusal(token, osr_GetSMACInfo(token, capability));
  token.osr.isFullSM = capability.front() & (token.osr.isCtl ? kFullSmOverContactless : kFullSmOverContact);
  osr_closeSM(token);
  return rv;
}

Status decideFullSM(TOKEN_CONTEXT& token) {
  if (const auto cached = cacheGetU32(osr_cacheFor(token, kCacheFullSM), kCacheFullSM)) {
    token.osr.isFullSM = *cached != 0;
    return kOk;
  }
  token.osr.isFullSM = false;
  if (osr_ppadIsOwnReader(token)) {
    kTrace.message("Reader does not support SM");
    return kOk;
  }
  if (token.osr.maType == kMaNone) return kOk;
  TRY(askFullSM(token));
  cacheSetU32(osr_cacheFor(token, kCacheFullSM), kCacheFullSM, token.osr.isFullSM);
  return kOk;
}

Status osr_getECCFullSM(TOKEN_CONTEXT& token) {
  const TraceScope trace(kConfigModule);
  return trace.run([&] {
    TRY(decideFullSM(token));
    trace.flag("token->osr.isFullSM", token.osr.isFullSM);

    Buffer encoded;
    EccPoint cardKey;
    TRY(osr_getEccExponent(token, token.osr.isOnMA, encoded));
    TRY(osr_eccPointDecode(encoded, cardKey));
    return osr_checkCardKey(token, cardKey);
  });
}

}  // namespace

Status osrLoadTokenConfig(TOKEN_CONTEXT& token) {
  return TraceScope(kConfigModule).run([&] {
    TRY(osr_getKelvarIdentification(token));
    TRY(loadReaderConfig(token));
    TRY(loadApplet(token));

    token.osr.tokenInfoFlag = false;
    TRY(osr_isEepromMemTrusty(token));
    TRY(osr_CheckCTL(token, token.osr.isCtl));
    TRY(osr_isGlobalPin(token, token.osr.globalPin));

    osr_detectVirtualCard(token);
    if (token.osr.noSM) return kOk;
    TRY(decideMutualAuth(token));
    return osr_getECCFullSM(token);
  });
}

void osr_detectVirtualCard(TOKEN_CONTEXT& token) {
  if (!osr_isVirtualCardAtr(token.slot.atr)) return;
  token.osr.isVirtual = token.osr.noSM = true;
  kTrace.message("Detected RZT client ATR; No SM forced");
}

void osr_forgetFullSM(TOKEN_CONTEXT& token) { cacheClear(osr_cacheFor(token, kCacheFullSM), kCacheFullSM); }

}  // namespace vornik
