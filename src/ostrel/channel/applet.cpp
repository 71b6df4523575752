/*
 * Asks the applet for two words and compares them with the pair kept in the token's state; a
 * difference means that the applet was reset or selected anew. Around that check, a selection
 * tries one remedy for each kind of failure and records the outcome in appletSelected. The
 * selecting flag is up meanwhile, so that osr_ensureAppletSelected does not start a second
 * selection from within the first.
 */
#include "ostrel/channel/applet.h"

#include <windows.h>

#include "ostrel/channel/mutual_auth.h"
#include "ostrel/channel/send.h"
#include "ostrel/channel/session.h"
#include "ostrel/engine/lifecycle.h"
#include "ostrel/files/file_commands.h"
#include "ostrel/reader/reader_trace.h"
#include "tool/base/byte_reader.h"
#include "tool/base/table.h"
#include "tool/base/thread_data.h"

namespace vornik {
namespace {

constexpr int kCheckAnswerSize = 21;

constexpr uint16_t kForeignAnswers[] = {kSwInsNotSupported,     kSwClaNotSupported, kSwNoDiagnosis,
                                        kSwChannelNotSupported, kSwSmNotSupported,  kSwAppletSelectionFailed};

// Combines the status with the thread's last raw PC/SC error, so it has to be asked before another
// call replaces that error.
bool wasCardReset(Status rv) {
  const auto raw = static_cast<LONG>(threadDataGetLastError());
  return rv == kErrCommunication && (raw == SCARD_W_RESET_CARD || raw == SCARD_E_COMM_DATA_LOST);
}

Status replaceBrokenChannel(TOKEN_CONTEXT& token) {
  kTrace.message("SM Borken");
  // The order counts: the old channel is given up, the applet is selected in plain, and only then
  // is a new channel opened.
  osr_smSetState(token, false);
  TRY(osr_reselectApplet(token));
  return osr_openSM(token);
}

// Checks the applet, and tries each remedy that fits the failure once.
Status reachApplet(TOKEN_CONTEXT& token, Renew renew) {
  uint16_t status = 0;
  Status rv = osr_checkAppletEx(token, renew, status);
  if (wasCardReset(rv)) {
    kTrace.message("SCARD_W_RESET_CARD received. Reconnecting");
    TRY(osr_resetSlot(token));
    rv = osr_checkAppletEx(token, renew, status);
  }
  if (status == kSwSecurityNotSatisfied && token.osr.isFullSmAssured() && token.osr.isOnMA) {
    TRY(replaceBrokenChannel(token));
    return osr_checkAppletEx(token, renew, status);
  }
  // kSwWrongP1P2 is counted here but not in osr_isForeignAnswer, so other callers do not take it
  // for another application.
  const bool foreign = osr_isForeignAnswer(status) || status == kSwWrongP1P2;
  if ((renew == Renew::kYes && foreign) || wasCardReset(rv)) {
    kTrace.message("Reselect Applet-2");
    // If the SELECT fails, its own error is dropped and the caller gets that of the check.
    if (osr_reselectApplet(token) == kOk) return osr_checkAppletEx(token, renew, status);
  }
  return rv;
}

// A virtual card's files stand under its master file.
Status finishSelection(TOKEN_CONTEXT& token, Status rv) {
  // Raised here too, because osr_adoptAppletCheck comes in without it.
  token.osr.selecting = true;
  if (rv == kOk && token.osr.isVirtual) rv = osr_selectMF(token);
  token.osr.appletSelected = rv == kOk;
  token.osr.selecting = false;
  return rv;
}

}  // namespace

Status osr_checkAppletEx(TOKEN_CONTEXT& token, Renew renew, uint16_t& status) {
  const TraceScope trace(kSpecialModule);
  trace.dec("renew", renew);
  return trace.run([&] {
    APDU apdu = osr_command(token, kInsCheckApplet, 0, 0, kCheckAnswerSize);
    const Status rv = osr_apduSend(token, kSmCase2 | kSmNoOpening | (renew == Renew::kYes ? 0 : kSmNoRecovery), apdu);
    // Copied before TRY can return, since reachApplet chooses its remedy by the status of a failed
    // check.
    status = apdu.status;
    TRY(rv);

    // Of the 21 bytes asked for, the first eight are used: two little-endian words, so 05 00 00 00
    // reads as 5.
    ByteReader in(apdu.answer());
    const uint32_t rndReset = in.u32le();
    const uint32_t rndSelect = in.u32le();
    TRY(in.status());
    if (rndReset == token.osr.rndReset && rndSelect == token.osr.rndSelect) return kOk;

    trace.hex("*(uint32_t*)&apdu.buffer[0]", rndReset).hex("*(uint32_t*)&apdu.buffer[4]", rndSelect);
    trace.hex("token->osr.rndReset", token.osr.rndReset).hex("token->osr.rndSelect", token.osr.rndSelect);
    trace.message("osr_checkApplet - resetselect");
    // Keeping the new words makes a change show once: the next check with the same answer finds
    // them equal and leaves the card's own status in place.
    token.osr.rndReset = rndReset;
    token.osr.rndSelect = rndSelect;
    status = kSwAppletChanged;
    return kOk;
  });
}

Status osr_selectApplet(TOKEN_CONTEXT& token, Renew renew) {
  const TraceScope trace(kSpecialModule);
  trace.dec("renew", renew);
  return trace.run([&] {
    token.osr.selecting = true;
    const Status rv = reachApplet(token, renew);
    return finishSelection(token, rv);
  });
}

Status osr_adoptAppletCheck(TOKEN_CONTEXT& token, uint32_t rndReset, uint32_t rndSelect) {
  token.osr.rndReset = rndReset;
  token.osr.rndSelect = rndSelect;
  return finishSelection(token, kOk);
}

Status osr_ensureAppletSelected(TOKEN_CONTEXT& token, Renew renew) {
  if (token.osr.isNet || token.osr.appletSelected || token.osr.selecting) return kOk;
  return osr_selectApplet(token, renew);
}

Status osr_selectByName(TOKEN_CONTEXT& token, ByteView aid) {
  APDU apdu = osr_command(token, kInsSelect, kSelectByName, 0, kLeNone);
  apduAddData(apdu, aid);
  return osr_apduSend(token, SM_NOSM, apdu);
}

Status osr_reselectApplet(TOKEN_CONTEXT& token) {
  const Status rv = osr_selectByName(token, kAppletAid);
  if (rv != kOk) osr_InvalidateCache(token);
  return rv;
}

bool osr_isForeignAnswer(uint16_t status) { return contains(kForeignAnswers, status); }

}  // namespace vornik
