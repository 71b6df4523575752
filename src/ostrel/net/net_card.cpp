/*
 * Reads the card's version, free space and properties, and writes properties, each through
 * osrnet_invoke or the helpers built on it. The version comes first: osrnet_getVersion stores it
 * in the token, and property reads consult it to decide whether the card is asked at all. Reads
 * and writes of a property share one cache key made of property and flags, so a write can replace
 * what a read has stored.
 */
#include "ostrel/net/net_card.h"

#include "ostrel/channel/send.h"
#include "ostrel/engine/kept_values.h"
#include "ostrel/net/invoke.h"
#include "ostrel/net/net_roles.h"
#include "tool/base/byte_reader.h"

namespace vornik {
namespace {

constexpr char kCacheVersion[] = "getVersion_data";

// "7.2.0.0".
Status osrnet_parseVersion(ByteView text, CardVersion& version) {
  ByteReader in(text);
  // Takes one character as a digit and steps over the dot behind it, except after the last part,
  // where no dot follows.
  const auto number = [&](bool last = false) {
    const auto digit = static_cast<uint8_t>(in.u8() - '0');
    if (!last) in.skip(1);
    return digit;
  };
  // The four reads must run in this order. Braces guarantee evaluation from left to right, which
  // the arguments of an ordinary function call do not.
  version = {number(), number(), number(), number(true)};
  return in.status();
}

Status readVersion(TOKEN_CONTEXT& token, CardVersion& version) {
  if (ByteArray<sizeof(version)> cached{}; cacheGetExact(osr_cacheFor(token, kCacheVersion), kCacheVersion, cached)) {
    version = {cached[0], cached[1], cached[2], cached[3]};
    return kOk;
  }
  NetResult result;
  TRY(osrnet_invoke(token, mscm::kGetVersion, {}, result));
  if (result.missing) return kErrNoAnswerData;
  TRY(osrnet_parseVersion(result.bytes, version));
  // Reached only once the text has been parsed, so a failed read leaves nothing in the cache.
  cacheSet(osr_cacheFor(token, kCacheVersion), kCacheVersion, bytesOf(version));
  return kOk;
}

bool hasProperty(const CardVersion& service, uint8_t property) {
  // With a major version other than 7, these two properties count as not found and no command is
  // sent.
  return service.major == 7 || (property != kNetPropPinPolicy && property != kNetPropMustChangePin);
}

}  // namespace

CacheKey osrnet_cardPropertyKey(uint8_t property, uint8_t flags) {
  return {"getCardProperty_%02X_%02X_data", property, flags};
}

Status osrnet_getVersion(TOKEN_CONTEXT& token) {
  return TraceScope(kNetServiceModule).run([&] {
    CardVersion version;
    TRY(readVersion(token, version));
    token.osr.version = token.osr.appVersion = version;
    return kOk;
  });
}

Status osrnet_getFreeMemory(TOKEN_CONTEXT& token, int32_t& bytes) {
  const TraceScope trace(kNetServiceModule);
  return trace.run([&] {
    NetResult result;
    TRY(osrnet_invoke(token, mscm::kGetFreeMemory, {}, result));
    bytes = static_cast<int32_t>(result.number);
    trace.dec("*bytes", bytes);
    return kOk;
  });
}

Status osrnet_queryFreeSpace(TOKEN_CONTEXT& token, FreeSpace& space) {
  return TraceScope(kNetServiceModule).run([&] {
    NetResult result;
    TRY(osrnet_invoke(token, mscm::kQueryFreeSpace, {}, result));
    // This also catches a missing array, which has no elements.
    if (result.ints.size() != 3) return kErrNoAnswerData;
    const auto used = static_cast<uint32_t>(result.ints[0]);
    const auto maximum = static_cast<uint32_t>(result.ints[1]);
    space = {.bytesAvailable = static_cast<uint32_t>(result.ints[2]),
             .containersAvailable = maximum - std::min(used, maximum),
             .maxContainers = maximum};
    return kOk;
  });
}

Status osrnet_forceGarbageCollection(TOKEN_CONTEXT& token) {
  return TraceScope(kNetServiceModule).run([&] { return osrnet_invoke(token, mscm::kForceGarbageCollection, {}); });
}

Status osrnet_getCardProperty(TOKEN_CONTEXT& token, uint8_t property, uint8_t flags, Caching caching, Buffer& value) {
  const TraceScope trace(kNetServiceModule);
  trace.hex("property", property).hex("flags", flags);
  return trace.run([&] {
    if (!hasProperty(token.osr.appVersion, property)) return kErrNotFound;
    if (caching == Caching::kOn) {
      const CacheKey key = osrnet_cardPropertyKey(property, flags);
      return osrnet_cachedQuery(token, osr_cacheFor(token, key), mscm::kGetCardProperty, {property, flags}, key,
                                kRefusedProperty, value);
    }
    // Here the cache is neither read nor written, so a refusal leaves no marker and the next call
    // asks again.
    const Status rv = osrnet_invokeForBytes(token, mscm::kGetCardProperty, {property, flags}, value);
    return osr_cardRefused(token, rv) ? kErrNotFound : rv;
  });
}

Status osrnet_getCardProperty(TOKEN_CONTEXT& token, uint8_t property, uint8_t flags, Caching caching,
                              MutableBytes out) {
  Buffer value;
  TRY(osrnet_getCardProperty(token, property, flags, caching, value));
  // A longer value is refused before anything is copied; a shorter one is padded to the size of
  // `out`.
  if (value.size() > out.size()) return CKR_BUFFER_TOO_SMALL;
  copyPadded(value, out);
  return kOk;
}

Status osrnet_setCardProperty(TOKEN_CONTEXT& token, uint8_t property, uint8_t flags, ByteView value, Caching caching) {
  const TraceScope trace(kNetServiceModule);
  trace.hex("property", property).hex("flags", flags);
  return trace.run([&] {
    const CacheKey key = osrnet_cardPropertyKey(property, flags);
    // Cleared before the command, so that after a failed write the next read asks the card instead
    // of trusting an old value or refusal marker.
    cacheClear(osr_cacheFor(token, key), key);
    // For this property `flags` holds the role, whose maximum of tries may change with the policy.
    if (property == kNetPropPinPolicy) osrnet_forgetMaxTries(token, static_cast<ROLES>(flags));
    TRY(osrnet_invoke(token, mscm::kSetCardProperty, {property, value, flags}));
    // Stored only after the card has accepted the value.
    if (caching == Caching::kOn) cacheSet(osr_cacheFor(token, key), key, value);
    return kOk;
  });
}

}  // namespace vornik
