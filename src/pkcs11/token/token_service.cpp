#include "pkcs11/token/token_service.h"

#include "pkcs11/token/token.h"
#include "tool/base/clock.h"
#include "tool/host/client_service.h"
#include "tool/pcsc/pcsc.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"PKCS11.token"};

constexpr int64_t kLocalMarkerLifeMs = 2500;
constexpr int32_t kNoBalloon = -1;

// Runs `request` with the name of the token's reader, by which the service keeps its values.
template <class Request>
Status forReader(const TraceScope& trace, const TOKEN_CONTEXT& token, Request request) {
  return trace.run([&] { return isPcscSlotType(token.slotType) ? request(token.slot.name.c_str()) : kErrNoService; });
}

bool renewLocalMarker(TOKEN_CONTEXT& token) {
  const int64_t now = toolTickMs();
  if (now - token.markerLocalMs > kLocalMarkerLifeMs) token.markerLocalValid = false;
  if (token.markerLocalValid) token.markerLocalMs = now;
  return token.markerLocalValid;
}

}  // namespace

Status getCachedSN(TOKEN_CONTEXT& token, CardSerial& serial) {
  return forReader(TraceScope(kModule), token, [&](const char* reader) { return srvGetCachedSN(reader, serial); });
}

Status setCachedSN(TOKEN_CONTEXT& token, const CardSerial* serial) {
  return forReader(TraceScope(kModule), token, [&](const char* reader) { return srvSetCachedSN(reader, serial); });
}

Status getCachedMarker(TOKEN_CONTEXT& token, CardMarker& marker) {
  return forReader(TraceScope(kModule), token, [&](const char* reader) {
    const Status rv = srvGetCachedMarker(reader, marker);
    if (rv != kErrNoService || !renewLocalMarker(token)) return rv;
    marker = token.marker;
    token.markerUnconfirmed = true;
    return kOk;
  });
}

Status setCachedMarker(TOKEN_CONTEXT& token, const CardMarker* marker) {
  return forReader(TraceScope(kModule), token, [&](const char* reader) {
    ignoreStatus(srvSetCachedMarker(reader, marker));
    token.markerLocalValid = true;
    token.markerLocalMs = toolTickMs();
    return kOk;
  });
}

Status setBalloonNotification(int32_t title, const CardSerial& serial) { return srvBalloonNotify(title, &serial); }
Status clearBalloonNotification(const CardSerial& serial) { return srvBalloonNotify(kNoBalloon, &serial); }

}  // namespace vornik
