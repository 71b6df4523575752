/*
 * Finds out whether the applet still waits for activation by the way it refuses. probeApplet asks
 * for the production data, and a status word for an unsupported instruction leads askCard on to a
 * VERIFY without a PIN, whose answer carries the tries left. osr_isActivationRequired puts a cache
 * in front, so that an applet found active is not probed again while the cache holds that answer.
 */
#include "ostrel/roles/activation.h"

#include "ostrel/channel/applet.h"
#include "ostrel/engine/card_queries.h"
#include "ostrel/engine/kept_values.h"
#include "ostrel/roles/pin_commands.h"
#include "ostrel/roles/role_trace.h"
#include "tool/base/scope_exit.h"

namespace vornik {
namespace {

constexpr CacheKey kActivationKey = "isActivationRequired";
constexpr uint8_t kActivationPinReference = 0x11;

// The card manager gives the bare production data, the applet the whole object.
constexpr int kCplcValueSize = 0x2A;
// The 0x2A bytes of data plus a two-byte tag and one length byte: 42 + 3 = 45.
constexpr int kCplcObjectSize = 0x2D;

// `status` is the word of the last command.
Status askForCplc(TOKEN_CONTEXT& token, int le, uint16_t& status) {
  APDU apdu = osr_command(token, kInsGetData, sw1(kTagCplc), sw2(kTagCplc), le);
  const Status rv = osr_apduSend(token, SM_NOSM, apdu);
  // Set on failure too, since askCard goes by the word before it looks at the result.
  status = apdu.status;
  return rv;
}

Status selectForProbe(TOKEN_CONTEXT& token, ByteView aid, uint16_t& status) {
  APDU apdu = osr_command(token, kInsSelect, kSelectByName, 0, kLeNone);
  apduAddData(apdu, aid);
  const Status rv = osr_apduSend(token, SM_NOSM, apdu);
  status = apdu.status;
  return rv;
}

Status probeApplet(TOKEN_CONTEXT& token, uint16_t& status) {
  if (token.osr.appletSelected && askForCplc(token, kCplcObjectSize, status) == kOk) return kOk;
  TRY(selectForProbe(token, {}, status));
  TRY(askForCplc(token, kCplcValueSize, status));
  TRY(selectForProbe(token, kAppletAid, status));
  token.osr.appletSelected = true;
  return askForCplc(token, kCplcObjectSize, status);
}

// An applet that waits for its activation knows no instruction but VERIFY.
Status askCard(TOKEN_CONTEXT& token, bool& required, int& attemptsRemaining) {
  token.osr.selecting = true;
  const ScopeExit done([&] { token.osr.selecting = false; });
  uint16_t status = 0;
  const Status rv = probeApplet(token, status);
  if (status != kSwInsNotSupported) return osr_allowRefusal(token, rv);

  APDU apdu = osr_command(token, kInsVerifyOdd, kVerifyPin, kActivationPinReference, kLeNone);
  // Without data, VERIFY uses up no try. The word is kept so that it can be read: 0x63C5 means
  // that activation is required and five tries are left, and a word of another kind that it is
  // not.
  TRY(osr_apduSendEx(token, SM_NOSM, StatusWord::kKeep, apdu));
  required = swIsTriesLeft(apdu.status);
  if (required) {
    attemptsRemaining = swTriesLeft(apdu.status);
    kTrace.message("Applet protected by Activation PIN");
  }
  return kOk;
}

}  // namespace

bool osr_isActivationRequired(TOKEN_CONTEXT& token, int& attemptsRemaining) {
  const TraceScope trace(kRolesModule);
  return trace.run([&] {
    bool required = false;
    // A cached 0 settles the question, while 1 asks the card again, because the number of tries is
    // not cached. A failed question answers false and is not cached.
    if (cacheGetByte(osr_cacheFor(token, kActivationKey), kActivationKey) != 0 &&
        askCard(token, required, attemptsRemaining) == kOk) {
      cacheSetByte(osr_cacheFor(token, kActivationKey), kActivationKey, required);
    }
    trace.flag("result", required).dec("*attemptsRemaining", attemptsRemaining);
    return required;
  });
}

Status osr_activateApplet(TOKEN_CONTEXT& /*token*/, ByteView /*pin*/, bool /*counterOnly*/) {
  return TraceScope(kRolesModule).run([] { return CKR_FUNCTION_NOT_SUPPORTED; });
}

}  // namespace vornik
