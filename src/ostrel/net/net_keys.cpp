/*
 * Passes operations on key containers and session keys to the card's service and hands back the
 * answers. Key sizes, container records and container properties are kept in the public cache,
 * while answers about session keys are not cached. A call that changes a container first drops the
 * entries it may outdate, so a failure midway leaves nothing old behind. The number that
 * osrnet_importSessionKey gives is what the later calls take as `key`, up to
 * osrnet_destroySessionKey.
 */
#include "ostrel/net/net_keys.h"

#include "ostrel/keys/key_material.h"
#include "ostrel/keys/session_keys.h"
#include "ostrel/net/invoke.h"
#include "tool/base/byte_reader.h"

namespace vornik {
namespace {

constexpr char kCacheKeySizes[] = "keysizes_data";

constexpr uint8_t kNoFlags = 0;
constexpr uint8_t kKeyPropertyBlockLength = 1;

CacheKey containerKey(uint8_t index) { return {"getCAPIContainer_%02X_data", index}; }

// The flags in the key are the ones that osrnet_getContainerProperty sends. Index 10 with property
// 0x80 gives getContainerProperty_0A_80_00_data.
CacheKey containerPropertyKey(uint8_t index, uint8_t property) {
  return {"getContainerProperty_%02X_%02X_%02X_data", index, property, kNoFlags};
}

// Before the call that changes it, since a card that is pulled may or may not have done so.
void forgetContainer(TOKEN_CONTEXT& token, uint8_t index) {
  // Entries are cleared by their exact keys, so a further property that is cached and changes with
  // the container needs a line of its own here.
  cacheClear(token.publicCache, containerKey(index));
  cacheClear(token.publicCache, containerPropertyKey(index, kNetContainerPropRole));
  cacheClear(token.publicCache, containerPropertyKey(index, kNetContainerPropType));
}

using StoredKeySizes = ByteArray<sizeof(NetKeySizes)>;

Status readKeySizes(TOKEN_CONTEXT& token, StoredKeySizes& stored) {
  if (cacheGetExact(token.publicCache, kCacheKeySizes, stored)) return kOk;
  NetResult result;
  TRY(osrnet_invoke(token, mscm::kQueryKeySizes, {}, result));
  // NetKeySizes takes 16 bytes, so the answer must hold exactly four numbers; three would make 12
  // bytes and give kErrMarshalling. The check also keeps the writer below within `stored`.
  if (result.ints.size() * sizeof(uint32_t) != stored.size()) return kErrMarshalling;
  ByteWriter out(stored);
  // The cache holds the numbers as little-endian bytes, which osrnet_queryKeySizes reads back the
  // same way, so the entry does not depend on the host's byte order.
  for (const int32_t value : result.ints) out.u32le(static_cast<uint32_t>(value));
  cacheSet(token.publicCache, kCacheKeySizes, stored);
  return kOk;
}

// `name` is the label of the number in the trace, "index" for a container or "key" for a session
// key. The function defaults to the caller's name, unless the caller passes another.
TraceScope indexScope(const char* name, uint8_t index, const char* function = __builtin_FUNCTION()) {
  const TraceScope trace(kNetServiceModule, function);
  trace.dec(name, index);
  return trace;
}

}  // namespace

Status osrnet_queryKeySizes(TOKEN_CONTEXT& token, NetKeySizes& sizes) {
  return TraceScope(kNetServiceModule).run([&] {
    StoredKeySizes stored{};
    TRY(readKeySizes(token, stored));
    ByteReader in(stored);
    // The braces are evaluated from left to right, so the numbers land as minimum, maximum,
    // increment and preferred, in the order in which the service sent them.
    sizes = {in.u32le(), in.u32le(), in.u32le(), in.u32le()};
    return kOk;
  });
}

Status osrnet_getCAPIContainer(TOKEN_CONTEXT& token, uint8_t index, Buffer& record) {
  return indexScope("index", index).run([&] {
    return osrnet_cachedQuery(token, token.publicCache, mscm::kGetCAPIContainer, {index}, containerKey(index),
                              kRefusedRecord, record);
  });
}

Status osrnet_createCAPIContainer(TOKEN_CONTEXT& token, uint8_t index, bool import, uint8_t keySpec, size_t bits,
                                  ByteView key) {
  const TraceScope trace = indexScope("index", index);
  trace.flag("import", import).dec("keySpec", keySpec).dec("keySize", bits);
  return trace.run([&] {
    Buffer material;
    // The key pair is converted before anything is forgotten or sent, so one that cannot be
    // converted leaves both the caches and the card as they were. Without `import`, `key` is not
    // looked at.
    if (import) TRY(shortRsaKeyPair(key, material));
    trace.secret("key", material.view());
    forgetContainer(token, index);
    // The default view has no pointer, which is what makes it travel as a missing array. A view of
    // the empty `material` need not be without one.
    const ByteView sent = import ? material.view() : ByteView{};
    return osrnet_invoke(token, mscm::kCreateCAPIContainer, {index, import, keySpec, static_cast<int32_t>(bits), sent});
  });
}

Status osrnet_deleteCAPIContainer(TOKEN_CONTEXT& token, uint8_t index) {
  return indexScope("index", index).run([&] {
    forgetContainer(token, index);
    TRY(osrnet_invoke(token, mscm::kDeleteCAPIContainer, {index}));
    // The card refuses the record of an empty container, so the marker of a refusal can be stored
    // without asking. This must follow the card call: if the deletion fails, the container may
    // still hold its keys.
    cacheSet(token.publicCache, containerKey(index), kRefusedRecord);
    return kOk;
  });
}

Status osrnet_getContainerProperty(TOKEN_CONTEXT& token, uint8_t index, uint8_t property, Buffer& value) {
  const TraceScope trace = indexScope("index", index);
  trace.hex("property", property);
  return trace.run([&] {
    return osrnet_cachedQuery(token, token.publicCache, mscm::kGetContainerProperty, {index, property, kNoFlags},
                              containerPropertyKey(index, property), kRefusedProperty, value);
  });
}

Status osrnet_setContainerProperty(TOKEN_CONTEXT& token, uint8_t index, ROLES role) {
  const TraceScope trace = indexScope("index", index);
  trace.hex("role", role);
  return trace.run([&] {
    // The same key that osrnet_getContainerProperty uses for the role, so the value stored below
    // answers the next query. Only the role changes, and the container's other entries stay.
    const CacheKey key = containerPropertyKey(index, kNetContainerPropRole);
    cacheClear(token.publicCache, key);
    TRY(osrnet_invoke(token, mscm::kSetContainerProperty, {index, kNetContainerPropRole, bytesOf(role), kNoFlags}));
    cacheSetByte(token.publicCache, key, role);
    return kOk;
  });
}

Status osrnet_realPrivateKeyDecrypt(TOKEN_CONTEXT& token, uint8_t index, uint8_t keySpec, ByteView in, Buffer& out) {
  const TraceScope trace = indexScope("index", index);
  trace.dec("keySpec", keySpec);
  return trace.run([&] { return osrnet_invokeForBytes(token, mscm::kPrivateKeyDecrypt, {index, keySpec, in}, out); });
}

Status osrnet_importSessionKey(TOKEN_CONTEXT& token, uint8_t index, uint8_t keyType, ByteView wrappedKey, uint8_t flags,
                               uint8_t& key) {
  const TraceScope trace = indexScope("index", index);
  trace.dec("keyType", keyType).hex("flags", flags);
  return trace.run([&] {
    constexpr ByteView kNoPaddingInfo;
    NetResult result;
    TRY(osrnet_invoke(token, mscm::kImportSessionKey, {index, kNoPaddingInfo, keyType, wrappedKey, flags}, result));
    // Session keys are named by a single byte in the other calls, so the service's number is
    // narrowed to one. After a failure the caller's `key` is unchanged.
    key = static_cast<uint8_t>(result.number);
    trace.dec("*key", key);
    return kOk;
  });
}

Status osrnet_destroySessionKey(TOKEN_CONTEXT& token, uint8_t key) {
  return indexScope("key", key, "osrnet_setKeyProperty").run([&] {
    return osrnet_invoke(token, mscm::kDestroySessionKey, {key});
  });
}

// The property is fixed to kKeyPropertyBlockLength; the caller chooses only the session key and
// the flags.
Status osrnet_getKeyProperty(TOKEN_CONTEXT& token, uint8_t key, uint8_t flags, MutableBytes out, size_t& length) {
  return indexScope("key", key).run([&] {
    return osrnet_invokeForBytes(token, mscm::kGetKeyProperty, {key, kKeyPropertyBlockLength, flags}, out, length);
  });
}

Status osrnet_setKeyProperty(TOKEN_CONTEXT& token, uint8_t key, uint8_t property, ByteView value, uint8_t flags) {
  const TraceScope trace = indexScope("key", key);
  trace.hex("property", property).hex("flags", flags);
  return trace.run([&] { return osrnet_invoke(token, mscm::kSetKeyProperty, {key, property, value, flags}); });
}

Status osrnet_processEncData(TOKEN_CONTEXT& token, uint8_t key, uint8_t function, ByteView data, uint8_t flags,
                             Buffer& result) {
  const TraceScope trace = indexScope("key", key);
  trace.dec("function", function).hex("flags", flags);
  return trace.run([&] {
    if (function == kFunctionImportKeyPair) {
      // Has to come before data.front() and subspan, which are undefined on data shorter than
      // that.
      if (data.size() < kKeyPairHeaderSize) return kErrInvalidArgument;
      // The container's index is read while the header is still in place. The import replaces the
      // container's keys, so its cached record and properties must go, as in
      // osrnet_createCAPIContainer.
      forgetContainer(token, data.front());
      // Only the local view moves on; the caller's bytes are not changed. For other functions
      // `data` is sent whole.
      data = data.subspan(kKeyPairHeaderSize);
    }
    NetResult answer;
    TRY(osrnet_invoke(token, mscm::kProcessEncData, {key, function, data, flags}, answer));
    // `result` is replaced only after the call has succeeded.
    result = std::move(answer.bytes);
    return kOk;
  });
}

}  // namespace vornik
