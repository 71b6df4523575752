/*
 * Opens the card's channel on demand and ends it, working on the flags in token.osr. osr_openSM
 * returns at once when a channel is open or switched off; otherwise openChannel settles an
 * undecided maType, runs one or two handshakes and selects the former file again. osr_getEccMAKeys
 * finds the curve by the size of the card's point and fills in maType and the issuer's key for it.
 */
#include "ostrel/channel/mutual_auth.h"

#include "ostrel/channel/applet_version.h"
#include "ostrel/channel/handshake.h"
#include "ostrel/channel/send.h"
#include "ostrel/channel/session.h"
#include "ostrel/engine/card_dialogue.h"
#include "ostrel/engine/configuration.h"
#include "ostrel/engine/kept_values.h"
#include "ostrel/files/file_commands.h"
#include "ostrel/keys/key_queries.h"
#include "tool/base/scope_exit.h"

namespace vornik {
namespace {

constexpr char kCachePointSize[] = "pQSize";

constexpr uint8_t kEndSession = 0xFF;  // as P1 of EXTERNAL AUTHENTICATE

// Caches the size only after a successful read, so a failed one is tried again next time.
Status getCardPointSize(TOKEN_CONTEXT& token, size_t& size) {
  if (const auto cached = cacheGetU32(osr_cacheFor(token, kCachePointSize), kCachePointSize)) {
    size = *cached;
    return kOk;
  }
  Buffer point;
  TRY(osr_getEccExponent(token, token.osr.isOnMA, point));
  size = point.size();
  cacheSetU32(osr_cacheFor(token, kCachePointSize), kCachePointSize, static_cast<uint32_t>(size));
  return kOk;
}

// maType changes last: when the issuer's key cannot be had or stored, the former type stays.
Status adoptCurve(OSR_SHARED_STATE& osr, const EC_CURVE_INFO& curve) {
  EccPoint issuerKey;
  TRY(osr_getIssuerKey(curve, issuerKey));
  TRY(osr.issuerKeyX.assign(issuerKey.x()));
  TRY(osr.issuerKeyY.assign(issuerKey.y()));
  osr.curveBits = curve.bits;
  osr.maType = osr_mutualAuthTypeOf(osr);
  return kOk;
}

// Some applets get their first session wrong for as long as they hold no key.
Status countHandshakes(TOKEN_CONTEXT& token, int& count) {
  count = 1;
  if (!token.osr.isMAVBug || token.osr.maAttempts > 0) return kOk;
  CARD_PROPS props;
  TRY(osr_allowRefusal(token, osr_readCardProps(token, props)));
  if (props.freeContainers == props.max_containers) count = 2;
  return kOk;
}

Status osr_openSM_ECC(TOKEN_CONTEXT& token) {
  return TraceScope(kMutualAuthModule).run([&] {
    int handshakes = 0;
    TRY(countHandshakes(token, handshakes));
    CardClaim claim;
    TRY(osr_readCardClaim(token, claim));
    // Put back on failure even if the first of two handshakes went well: from 0, a failure in the
    // second round finds 2 and sets 0, so countHandshakes can ask for both again.
    const int attempts = token.osr.maAttempts;
    for (; handshakes > 0; --handshakes) {
      ++token.osr.maAttempts;
      osr_smSetState(token, false);
      if (const Status rv = osr_openSM_ECC_MAV(token, claim); rv != kOk) {
        token.osr.maAttempts = attempts;  // an opening that did not end is no first session of the card's
        return rv;
      }
    }
    return kOk;
  });
}

Status osr_openSM_AES() { return kErrAesAuthNotSupported; }

Status openChannel(TOKEN_CONTEXT& token) {
  // While this is set, mustOpenChannel in send.cpp answers no, so the opening's own commands do
  // not start another. The scope exit clears it on failure too.
  token.osr.smOpening = true;
  const ScopeExit opened([&] { token.osr.smOpening = false; });
  const uint16_t file = token.osr.currentFile;
  if (token.osr.maType == kMaUndecided) TRY(osr_decideMutualAuth(token));
  TRY(token.osr.maType == kMaNone ? osr_openSM_AES() : osr_openSM_ECC(token));
  return osr_reselectFile(token, file);  // the opening may have read files of its own
}

}  // namespace

// An undecided maType counts as an offer, since openChannel settles it.
bool osr_offersChannel(const OSR_SHARED_STATE& osr) { return !osr.noSM && osr.maType != kMaNone; }

Status osr_openSM(TOKEN_CONTEXT& token) {
  return TraceScope(kMutualAuthModule).run([&] {
    return token.osr.isOnMA || token.osr.noSM ? kOk : openChannel(token);
  });
}

Status osr_reopenSM(TOKEN_CONTEXT& token) {
  // osr_openSM does nothing while isOnMA is set, so the old state has to go first.
  osr_smSetState(token, false);
  token.osr.maType = kMaUndecided;
  return osr_openSM(token);
}

void osr_closeSM(TOKEN_CONTEXT& token) {
  const TraceScope trace(kMutualAuthModule);
  trace.dec("enforce", 0);
  trace.run([&] {
    if (!token.osr.noSM && !token.osr.isFullSmAssured()) osr_closeSM_BIN(token);
  });
}

void osr_closeSM_BIN(TOKEN_CONTEXT& token) {
  APDU apdu = osr_command(token, kInsExternalAuthenticate, kEndSession, 0, kLeNone);
  // SM_NOSM drops the host's session before the command leaves, so this goes in the clear. If it
  // fails, the master file is selected instead; whatever comes of that, the host's side ends
  // closed.
  if (osr_apduSend(token, SM_NOSM, apdu) != kOk) {
    apdu = osr_command(token, kInsSelect, 0, 0, kLeNone);
    apduAddWord(apdu, kMasterFileId);
    ignoreStatus(osr_apduSend(token, SM_NOSM, apdu));
  }
  token.osr.smOpening = false;
  osr_smSetState(token, false);
}

MutualAuthType osr_mutualAuthTypeOf(const OSR_SHARED_STATE& osr) {
  return osr_isLatePlusApplet(osr) ? kMaAes256 : kMaAes128;
}

Status osr_getEccMAKeys(TOKEN_CONTEXT& token) {
  const TraceScope trace(kMutualAuthModule);
  return trace.run([&] {
    size_t pointSize = 0;
    TRY(getCardPointSize(token, pointSize));
    const auto curves = eccCurves();
    const auto curve = std::ranges::find(curves, pointSize, [](const auto& c) { return osr_eccPointSize(c.bytes()); });
    if (curve != curves.end()) {
      TRY(adoptCurve(token.osr, *curve));
    } else {
      // A size that fits no curve is a finding, not an error: osr_offersChannel then says no.
      token.osr.maType = kMaNone;
    }
    trace.dec("token->osr.maType", token.osr.maType);
    return kOk;
  });
}

}  // namespace vornik
