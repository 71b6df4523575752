#include "ostrel/engine/lifecycle.h"

#include "ostrel/channel/applet.h"
#include "ostrel/channel/session.h"
#include "ostrel/engine/card_dialogue.h"
#include "ostrel/engine/performance.h"
#include "property/property.h"
#include "tool/pcsc/iso7816.h"
#include "tool/pcsc/pcsc.h"

namespace vornik {
namespace {

constexpr uint32_t kClientTypeRemote = 16;
constexpr size_t kDefaultCurveBits = 256;

// Both settings that are read here are on unless they say otherwise.
bool isSwitchedOn(const char* setting) {
  int32_t value = 0;
  return vkPropGetInt(setting, value) != kOk || value != 0;
}

enum class AppletCheck { kUndisturbed, kNewWords, kNoAnswer };

// With new words, the card has been reset or another application selected in between, and the applet is selected
// again: it would not answer otherwise.
AppletCheck checkApplet(TOKEN_CONTEXT& token) {
  uint16_t status = 0;
  if (osr_checkAppletEx(token, Renew::kNo, status) != kOk) return AppletCheck::kNoAnswer;
  return status == kSwOk ? AppletCheck::kUndisturbed : AppletCheck::kNewWords;
}

void forgetPins(OSR_CARD_STATE& osr) {
  for (ProtectedBuffer& pin : osr.rolePins) pin.reset();
  osr.pinPending = false;
  osr.reader->virtualPin.reset();
}

}  // namespace

Status osr_Init(TOKEN_CONTEXT& token) {
  const TraceScope trace(kEngineModule);
  trace.str("token->slot.name", token.slot.name.view());
  return trace.run([&] {
    if (isPcscSlotType(token.slotType) && !token.slot.pcsc.callerHandleInstalled) token.ownPcsc = true;
    const AppletCheck check = token.osr.configured ? checkApplet(token) : AppletCheck::kNoAnswer;
    // Another card may answer as this one did, so the card in the reader shows its key again before a PIN.
    token.osr.cardTrusted = false;
    if (check == AppletCheck::kUndisturbed) return kOk;
    const uint32_t rndReset = token.osr.rndReset;
    const uint32_t rndSelect = token.osr.rndSelect;

    osr_resetCardState(token);
    token.osr.isPlusCard = true;
    token.osr.smartCardType = kCardTypeJava7;
    token.osr.curveBits = kDefaultCurveBits;
    token.osr.retryCountCached = isSwitchedOn(kPropRetryCountCached);
    osr_detectVirtualCard(token);
    if (token.osr.isVirtual) token.clientType = kClientTypeRemote;
    // Its answer is the one that the first command would ask for again. A failure leaves the selection to that command.
    if (check == AppletCheck::kNewWords) ignoreStatus(osr_adoptAppletCheck(token, rndReset, rndSelect));
    return kOk;
  });
}

Status osr_postInitEx(TOKEN_CONTEXT& token, bool force) {
  const TraceScope trace(kEngineModule);
  trace.flag("token->osr.configured", token.osr.configured);
  return trace.run([&] {
    if (token.osr.configured && !force) return kOk;
    if (force) {
      osr_forgetFullSM(token);
      osr_smSetState(token, false);
    }
    token.osr.configured = false;
    TRY(osrLoadTokenConfig(token));
    token.osr.configured = true;
    osr_perfStart(token);
    return kOk;
  });
}

Status osr_Final(TOKEN_CONTEXT& token) {
  return TraceScope(kEngineModule).run([&] {
    forgetPins(token.osr);
    if (isSwitchedOn(kPropReleaseSM)) {
      osr_smSetState(token, false);
      token.osr.configured = false;
      token.osr.reader->saved = {};
    }
    return kOk;
  });
}

Status osr_Lock(TOKEN_CONTEXT& /*token*/) {
  return TraceScope(kEngineModule).run([] { return kOk; });
}

Status osr_Unlock(TOKEN_CONTEXT& /*token*/) {
  return TraceScope(kEngineModule).run([] { return kOk; });
}

void osr_InvalidateCache(TOKEN_CONTEXT& token) {
  ignoreStatus(vkCacheUpdate(token.publicCache));  // or the file would bring the same values back
  vkCacheFree(token.publicCache);
  vkCacheFree(token.privateCache);
}

void osr_resetCardState(TOKEN_CONTEXT& token) {
  OSR_CARD_STATE& osr = token.osr;
  osr_smSetState(token, false);
  forgetPins(osr);
  osr.loginFlags = {};
  osr.currentFile = 0;
  token.fwLoaded = token.userLogin = false;

  static_cast<OSR_SHARED_STATE&>(osr) = {};
  osr.maType = kMaUndecided;
  osr.multiPinSupported = osr.enableGC = true;
  osr.userRole = ROLES_PIN_USER;
}

}  // namespace vornik
