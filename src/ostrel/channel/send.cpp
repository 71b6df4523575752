#include "ostrel/channel/send.h"

#include "ostrel/channel/applet.h"
#include "ostrel/channel/applet_version.h"
#include "ostrel/channel/mutual_auth.h"
#include "ostrel/channel/secure_messaging.h"
#include "ostrel/engine/card_dialogue.h"
#include "ostrel/engine/performance.h"
#include "ostrel/roles/pin_info_data.h"
#include "ostrel/roles/retries.h"
#include "ostrel/roles/role_ids.h"
#include "pkcs11/token/slot_mutex.h"
#include "tool/base/clock.h"
#include "tool/base/scope_exit.h"
#include "tool/pcsc/status_words.h"
#include "tool/pcsc/tlv.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"osr_apdu"};

constexpr uint8_t kClaSecureMessaging = 0x0C;

bool mustOpenChannel(const OSR_SHARED_STATE& osr, SmFlags smFlags) {
  if (osr.noSM || osr.isOnMA || osr.smOpening || (smFlags & kSmNoOpening)) return false;
  return osr.isFullSmAssured() || (smFlags & kSmRequired);
}

// Whoever ended the last channel may also have spent tries, so the counters are read again through the new one.
Status openChannelOnDemand(TOKEN_CONTEXT& token) {
  forgetRetries(token, ROLES_PIN_USER);
  forgetRetries(token, ROLES_PIN_ADMIN);
  kTrace.message("Missing MA state; Start it");
  osr_smSetState(token, false);
  TRY(osr_openSM(token));

  token.osr.smOpening = true;  // or a card that keeps dropping the channel would bring us back here without end
  const ScopeExit opened([&] { token.osr.smOpening = false; });
  Buffer pinInfo;
  TRY(osr_getPinInfoDataAPDU(token, ROLES_PIN_USER, token.osr.retryCountCached, pinInfo));
  int retries = 0;
  return osr_getAdminRetryCounterPlusCard(token, RetryCount::kLeft, retries);
}

// The roles whose PINs the command carries (kSmPinOf).
RoleSet pinRolesOf(SmFlags smFlags) {
  return static_cast<RoleSet>(smFlags == SM_NOSM ? 0 : smFlags >> kSmPinRolesShift);
}

// Whether the command carries a PIN that may travel only in the channel.
Status pinWantsChannel(TOKEN_CONTEXT& token, SmFlags smFlags, bool& wanted) {
  wanted = false;
  const RoleSet roles = pinRolesOf(smFlags);
  for (const ROLES role : kAllRoles) {
    if ((roles & role) && !wanted) TRY(osr_isPinSM(token, role, wanted));
  }
  return kOk;
}

Status osr_apdu_SM_IN(SLOT_CONTEXT& context, uint32_t smFlags, uint8_t smClassEx, APDU& plain, APDU& work,
                      APDU*& current, SM_SESSION& session) {
  auto& token = static_cast<TOKEN_CONTEXT&>(context);
  const TraceScope trace(kModule);
  trace.hex("smFlags", smFlags).hex("smClassEx", smClassEx);
  return trace.run([&] {
    if (smFlags == SM_NOSM) {
      trace.message("Abort SM the smFlags == SM_NOSM");
      osr_smSetState(token, false);
    }
    // Here, at the last step before the wire, so that no way round it remains. What decides the channel and trusts the
    // card is learnt first where it is not yet: no PIN goes plainly for want of it.
    if (pinRolesOf(smFlags) != 0 && !token.osr.isNet && !token.osr.deciding && !token.osr.smOpening) {
      TRY(osr_decideChannelForPin(token));
    }
    bool wantsChannel = false;
    TRY(pinWantsChannel(token, smFlags, wantsChannel));
    if (wantsChannel && !osr_offersChannel(token.osr)) return refuse(kErrPinNeedsChannel, "No channel for the PIN");
    if (mustOpenChannel(token.osr, wantsChannel ? smFlags | kSmRequired : smFlags)) {
      const Status rv = openChannelOnDemand(token);
      TRY(wantsChannel ? osr_pinChannelResult(rv) : rv);
    }
    if (wantsChannel && !token.osr.isOnMA) return refuse(kErrPinNeedsChannel, "The PIN needs the channel");

    trace.flag("isSM", smFlags != SM_NOSM && (smFlags & kSmRequired)).flag("token->osr.isOnMA", token.osr.isOnMA);
    trace.flag("token->osr.isFullSM", token.osr.isFullSmAssured()).hex("APDU flags", plain.flags);
    if (!token.osr.isOnMA) return kOk;

    TRY(osr_smGetSession(token, session));
    TRY(osr_smWrapCommand(token, session, smFlags, smClassEx, plain, work));
    if (work.le == kLeNone) work.le = kLeMax;  // there is a MAC to come back in any case
    current = &work;
    return kOk;
  });
}

Status osr_apdu_SM_OUT(SLOT_CONTEXT& context, SM_SESSION& session, uint32_t /*smFlags*/, const APDU& current,
                       APDU& plain) {
  if (&current == &plain) return kOk;
  return osr_smUnwrapResponse(static_cast<TOKEN_CONTEXT&>(context), session, current, plain);
}

// kOk when `apdu` holds the card's answer, whatever that says.
Status exchange(TOKEN_CONTEXT& token, SmFlags smFlags, APDU& apdu) {
  SM_SESSION session;
  const uint8_t smClassEx = smFlags == SM_NOSM ? 0 : kClaSecureMessaging;
  const SecureMessaging sm{{osr_apdu_SM_IN, osr_apdu_SM_OUT}, smFlags, smClassEx, &session};
  const Status rv = apduExchange(token, apdu, StatusWord::kKeep, sm);
  if (rv == kOk) return kOk;
  apdu.status = 0;
  // The counter may have moved on one side only, so the next command has to open a new session.
  if (smFlags != SM_NOSM && token.osr.isOnMA) osr_smSetState(token, false);
  return rv;
}

Status timedExchange(TOKEN_CONTEXT& token, SmFlags smFlags, const APDU& command, APDU& apdu) {
  const int64_t start = toolTickMs();
  TRY(exchange(token, smFlags, apdu));
  if (apdu.status == kSwOk) osr_apduPerfHook(token, command, start);
  return kOk;
}

bool mayRecover(const OSR_SHARED_STATE& osr, SmFlags smFlags) {
  const bool inHandshake = osr.smOpening && osr.isOnMA;
  return !(smFlags & kSmNoRecovery) && !osr.isNet && !inHandshake;
}

bool mayReopenChannel(const OSR_SHARED_STATE& osr) {
  return !osr.smOpening && (osr.isFullSmAssured() || (osr.isOnMA && !osr.isVirtual));
}

// A card that refuses a plain command may want every command protected, which it has not been asked yet. Before its
// applet version is known the channel could not be opened, and the binding's own reload asks instead.
bool mayWantFullSM(const OSR_SHARED_STATE& osr) {
  return osr.configured && !osr.fullSM && !osr.channelDecided && !osr.deciding && !osr.smOpening && !osr.noSM &&
         !osr.isOnMA;
}

Status resendToReselectedApplet(TOKEN_CONTEXT& token, SmFlags smFlags, StatusWord statusWord, const APDU& command,
                                APDU& apdu) {
  // Anybody on the way can forge that word, so what was protected must not go again in the clear.
  const bool reopen = mayReopenChannel(token.osr);
  kTrace.message("Reselect Applet-1");
  if (const Status rv = osr_reselectApplet(token); rv != kOk) {
    return statusWord == StatusWord::kToError ? apduStatusToError(apdu.status) : rv;
  }
  if (reopen) TRY(osr_reopenSM(token));
  apdu = command;
  return exchange(token, smFlags, apdu);
}

Status sendWithRecovery(TOKEN_CONTEXT& token, SmFlags smFlags, StatusWord statusWord, APDU& apdu) {
  const APDU command = apdu;  // the answer takes the place of the data
  TRY(osr_ensureAppletSelected(token, smFlags & kSmNoRecovery ? Renew::kNo : Renew::kYes));
  TRY(timedExchange(token, smFlags, command, apdu));
  if (!mayRecover(token.osr, smFlags)) return kOk;

  const bool denied = apdu.status == kSwSecurityNotSatisfied || apdu.status == kSwConditionsNotSatisfied ||
                      apdu.status == kSwSmObjectsIncorrect;  // the card's counter is not ours
  if (denied && mayWantFullSM(token.osr)) {
    TRY(osr_decideChannel(token));
    if (token.osr.isOnMA) {  // which the decision leaves open for a card that wants it for every command
      apdu = command;
      return timedExchange(token, smFlags, command, apdu);
    }
  }
  if (denied && mayReopenChannel(token.osr)) {
    TRY(osr_reopenSM(token));
    apdu = command;
    return timedExchange(token, smFlags, command, apdu);
  }
  if (osr_isForeignAnswer(apdu.status) && token.osr.appletSelected) {
    return resendToReselectedApplet(token, smFlags, statusWord, command, apdu);
  }
  return kOk;
}

}  // namespace

uint32_t osr_getApduFlags(const TOKEN_CONTEXT& token) {
  return token.osr.isPlusCard && osr_isApplet4From(token.osr, 5) ? kApduBer | kApduNarrowChannel : kApduBer;
}

APDU osr_command(const TOKEN_CONTEXT& token, uint8_t ins, uint8_t p1, uint8_t p2, int le) {
  return apduInit(osr_getApduFlags(token), token.osr.cla, ins, p1, p2, le);
}

APDU osr_proprietaryCommand(const TOKEN_CONTEXT& token, uint8_t ins, uint8_t p1, uint8_t p2, int le) {
  return apduInit(osr_getApduFlags(token), token.osr.cla | kClaProprietary, ins, p1, p2, le);
}

APDU osr_getDataCommand(const TOKEN_CONTEXT& token, uint16_t tag, int le) {
  return osr_command(token, kInsGetData, static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(tag), le);
}

Status osr_apduSendEx(TOKEN_CONTEXT& token, SmFlags smFlags, StatusWord statusWord, APDU& apdu) {
  if (const Status rv = sendWithRecovery(token, smFlags, statusWord, apdu); rv != kOk) {
    // What the card said to a command of the selection or the handshake is no answer to this one.
    token.osr.refusal = kOk;
    return rv == kErrNotFound ? kErrUnexpected : rv;
  }
  token.osr.refusal = apduStatusToError(apdu.status);
  return statusWord == StatusWord::kToError ? token.osr.refusal : kOk;
}

Status osr_getDataObject(TOKEN_CONTEXT& token, SmFlags smFlags, uint16_t tag, int le, APDU& apdu, ByteView& value) {
  apdu = osr_getDataCommand(token, tag, le);
  TRY(osr_apduSend(token, smFlags, apdu));
  return apduFindTag(apdu.answer(), TlvScope::kTopLevel, tag, value) == kOk ? kOk : kErrInvalidData;
}

bool osr_cardRefused(const TOKEN_CONTEXT& token, Status rv) {
  return rv == kErrNotFound || (rv != kOk && rv == token.osr.refusal);
}

Status osr_resetSlot(TOKEN_CONTEXT& token) {
  PkcsToken& owner = getTokenFromContext(token);
  ignoreStatus(cmSlotMutexUnlock(owner));
  const Status rv = token.slotType->reset(token.slot);
  TRY(cmSlotMutexLock(owner));
  osr_smSetState(token, false);
  token.osr.loginFlags = {};
  token.userLogin = token.adminLogin = false;
  vkCacheFree(token.privateCache);
  return rv;
}

}  // namespace vornik
