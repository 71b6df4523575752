/*
 * Sets up the token's state for a .NET card and answers the engine calls that need little from it.
 * osrnet_init has to come first, since the total memory is looked up from the service version it
 * fetches. The marker comes from a file in the root, the free memory from the service, and random
 * bytes from the host.
 */
#include "ostrel/net/net_engine.h"

#include "crypto/random.h"
#include "ostrel/engine/card_memory.h"
#include "ostrel/engine/lifecycle.h"
#include "ostrel/files/marker.h"
#include "ostrel/net/invoke.h"
#include "ostrel/net/net_card.h"
#include "ostrel/net/net_files.h"

namespace vornik {
namespace {

constexpr int32_t kMemoryOfVersion6 = 44564;
constexpr int32_t kMemoryOfVersion72 = 68868;

// Every version 6 gives 44564 and 7.2 gives 68868, while 7.1, for example, gives kUnknownMemory.
int32_t totalMemoryOf(const CardVersion& service) {
  if (service.major == 6) return kMemoryOfVersion6;
  return service.major == 7 && service.minor == 2 ? kMemoryOfVersion72 : kUnknownMemory;
}

}  // namespace

Status osrnet_init(TOKEN_CONTEXT& token) {
  return TraceScope(kNetEngineModule).run([&] {
    // The reset comes before the flags, or it could undo them.
    osr_resetCardState(token);
    token.osr.isNet = token.osr.appletSelected = token.osr.hasMemoryBugCopy = true;
    token.osr.smartCardType = kCardTypeNet;
    token.ownPcsc = true;
    return osrnet_getVersion(token);
  });
}

Status osrnet_final(TOKEN_CONTEXT& /*token*/) { return kOk; }

Status osrnet_getMarker(TOKEN_CONTEXT& token, CardMarker& marker) {
  return TraceScope(kNetEngineModule).run([&] {
    Buffer contents;
    const Status rv = osrnet_readFile(token, kRootDir, kCardCfName, kShortMarkerSize, contents);
    if (rv == kOk) copyPadded(contents, marker);
    return allowStatus(kErrNotFound, rv);
  });
}

Status osrnet_getTotalMemory(TOKEN_CONTEXT& token, int32_t& bytes) {
  return TraceScope(kNetEngineModule).run([&] {
    bytes = totalMemoryOf(token.osr.appVersion);
    return kOk;
  });
}

Status osrnet_getAvailableMemory(TOKEN_CONTEXT& token, int32_t& bytes) {
  // Gives the caller a defined value even if the call fails before it sets one.
  bytes = kUnknownMemory;
  return osrnet_getFreeMemory(token, bytes);
}

Status osrnet_getModelName(TOKEN_CONTEXT& /*token*/, PathString& model) {
  model = PathString("Ostrel .NET");
  return kOk;
}

Status osrnet_getRandom(TOKEN_CONTEXT& /*token*/, MutableBytes out) { return out.empty() ? kOk : cryptoRandom(out); }

}  // namespace vornik
