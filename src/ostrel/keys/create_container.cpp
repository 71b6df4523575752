#include "ostrel/keys/create_container.h"

#include "crypto/rsa.h"
#include "ostrel/channel/ecc.h"
#include "ostrel/channel/mutual_auth.h"
#include "ostrel/channel/send.h"
#include "ostrel/keys/key_commands.h"
#include "ostrel/keys/key_objects.h"
#include "ostrel/net/net_keys.h"
#include "ostrel/objects/container_map.h"
#include "ostrel/objects/container_slots.h"
#include "ostrel/objects/containers.h"
#include "ostrel/objects/handles.h"
#include "ostrel/objects/static_keys.h"
#include "ostrel/roles/login.h"
#include "tool/base/scope_exit.h"
#include "tool/host/process.h"

namespace vornik {
namespace {

// What .NET cards and the first Common Criteria cards can generate.
constexpr size_t kMaxLimitedBits = 2048;

struct NewKey {
  size_t containerIndex;
  KeyOrigin origin;
  ByteView pair;
  CardKey key;
};

// The map is read only to find out, before anything is written, that the card was personalised soundly.
Status readContainer(TOKEN_CONTEXT& token, size_t index, OSR_CONTAINER_INFO& info) {
  CONTAINERS_MAP map;
  TRY(osr_getContainerInfo(token, index, info));
  return osr_getContainersMap(token, map);
}

Status recordContainer(TOKEN_CONTEXT& token, const NewKey& newKey, bool generated) {
  const CardKey& key = newKey.key;
  return osr_setContainerInfo(token, newKey.containerIndex, true, key.role,
                              {generated, static_cast<uint16_t>(key.bits), key.keySpec});
}

Status fillRsaKey(TOKEN_CONTEXT& token, const NewKey& newKey) {
  const CardKey& key = newKey.key;
  if (newKey.origin == KeyOrigin::kImport) return osr_importFullRSAKeyPair(token, key.keyId, newKey.pair);
  if (newKey.origin == KeyOrigin::kPrepare) return loadEmptyRsaKeyPair(token, key.keyId, key.bits, 0);
  return osr_generateRSAKeyPair(token, key.keyId, key.bits, kRsaDefaultExponent);
}

Status fillKey(TOKEN_CONTEXT& token, const NewKey& newKey) {
  const CardKey& key = newKey.key;
  if (newKey.origin == KeyOrigin::kPrepare && !token.osr.isPlusCard) return kOk;
  if (!key.isEcc) return fillRsaKey(token, newKey);

  const EC_CURVE_INFO* const curve = osr_eccGetCurve(key.bits);
  if (!curve) return CKR_ARGUMENTS_BAD;
  if (newKey.origin == KeyOrigin::kGenerate) return osr_generateECCKeyPair(token, key.keyId, *curve);
  return osr_importECCKeyPair(token, key.keyId, *curve, newKey.pair);
}

Status fillAndRecord(TOKEN_CONTEXT& token, const NewKey& newKey) {
  TRY(fillKey(token, newKey));
  return recordContainer(token, newKey, newKey.origin == KeyOrigin::kGenerate);
}

Status lendStaticKey(TOKEN_CONTEXT& token, const NewKey& newKey) {
  TRY(osr_clearKeyPairObject(token, newKey.key.keyId, true));
  TRY(fillAndRecord(token, newKey));
  return osr_updateStaticKeyId(token, newKey.containerIndex, newKey.key.keySpec, newKey.key.keyId);
}

Status makeKey(TOKEN_CONTEXT& token, const NewKey& newKey) {
  TRY(osr_createKeyPairObject(token, newKey.key));
  const Status rv = fillAndRecord(token, newKey);
  // No container names the object, so nobody could give its memory back later.
  if (osr_cardRefused(token, rv)) ignoreStatus(osr_deleteKeyPairObject(token, newKey.key.keyId));
  return rv;
}

// A key of another size or curve has another id, and would be left behind when its record is overwritten.
Status vacateHalf(TOKEN_CONTEXT& token, const KeyPlace& place, OSR_CONTAINER_INFO& info) {
  const ContainerKey& old = info.half(place.keySpec);
  if (!info.is_used || !old.exists()) return kOk;
  TRY(osr_delPrvKey(token, privateKeyHandle(old.key_spec, place.containerIndex)));
  return osr_getContainerInfo(token, place.containerIndex, info);
}

Status placeMdKey(TOKEN_CONTEXT& token, const KeyPlace& place, NewKey& newKey, OSR_CONTAINER_INFO& before) {
  const ScopeExit closeChannel([&] { osr_closeSM(token); });
  TRY(chooseCardKey(token, place, newKey.origin, newKey.key));
  TRY(readContainer(token, place.containerIndex, before));
  TRY(loginKeyOwner(token, newKey.key));
  TRY(vacateHalf(token, place, before));
  TRY(openChannelForKeys(token));
  return token.osr.isStaticProfile ? lendStaticKey(token, newKey) : makeKey(token, newKey);
}

void traceRequest(const Trace& trace, const KeyPlace& place, KeyOrigin origin) {
  trace.dec("*keySpec", place.keySpec).hex("role", place.role).dec("keyImport", origin).dec("keyBitSize", place.bits);
}

Status osrmd_CreateContainer(TOKEN_CONTEXT& token, const KeyPlace& place, NewKey& newKey) {
  const TraceScope trace(kKeysModule);
  traceRequest(trace, place, newKey.origin);
  return trace.run([&] {
    OSR_CONTAINER_INFO before;
    const Status rv = placeMdKey(token, place, newKey, before);
    if (rv == kErrAccessDenied && token.osr.isStaticProfile) {
      return failWithDetail(kDetailNoStaticKey, CKR_TEMPLATE_INCONSISTENT);
    }
    TRY(rv);
    // The key is in place and usable; free containers are counted from the records, not from this figure.
    if (!before.is_used) ignoreStatus(osr_updateContainerCount(token, -1));
    return kOk;
  });
}

Status createNetKey(TOKEN_CONTEXT& token, const NewKey& newKey) {
  const CardKey& key = newKey.key;
  const bool import = newKey.origin == KeyOrigin::kImport;
  return osrnet_createCAPIContainer(token, key.keyId, import, key.keySpec, key.bits, newKey.pair);
}

Status osrnet_CreateContainer(TOKEN_CONTEXT& token, const KeyPlace& place, NewKey& newKey) {
  const TraceScope trace(kKeysModule);
  traceRequest(trace, place, newKey.origin);
  return trace.run([&] {
    OSR_CONTAINER_INFO before;
    TRY(chooseCardKey(token, place, newKey.origin, newKey.key));
    TRY(readContainer(token, place.containerIndex, before));
    TRY(loginKeyOwner(token, newKey.key));
    if (newKey.origin == KeyOrigin::kPrepare) return kOk;

    Status rv = createNetKey(token, newKey);
    if (rv != kOk && rv != kErrAccessDenied) {
      TRY(loginKeyOwner(token, newKey.key));
      rv = createNetKey(token, newKey);
    }
    TRY(rv);
    return recordContainer(token, newKey, true);
  });
}

}  // namespace

Status chooseCardKey(TOKEN_CONTEXT& token, const KeyPlace& place, KeyOrigin origin, CardKey& key) {
  const OSR_CARD_STATE& osr = token.osr;
  if (place.keySpec == kSpecNone || !isRole(place.role)) return kErrInvalidArgument;
  const bool limited = osr.isNet || (osr.isCC && !osr.isCCplus);
  if (origin == KeyOrigin::kGenerate && limited && place.bits > kMaxLimitedBits) return CKR_KEY_SIZE_RANGE;

  KeyPlace wanted = place;
  if (osr.isStaticProfile && cmIsCmckProcess()) {
    if (place.role != ROLES_PIN_USER) return CKR_TEMPLATE_INCONSISTENT;
  } else if (osr.isStaticProfile && place.role == ROLES_PIN_USER && place.keySpec == kSpecRsaSignature) {
    wanted.role = ROLES_NONE;  // a caller that knows no roles may still be given a qualified-signature key
  }
  return osr_getKeyId_md(token, true, wanted, key);
}

Status loginKeyOwner(TOKEN_CONTEXT& token, const CardKey& key) {
  if (key.role == ROLES_PIN_USER || !(token.osr.isNet || token.osr.isStaticProfile)) return kOk;
  return osr_ensureLoginRole(token, key.role, Ensure::kLogin);
}

Status osr_CreateContainer(TOKEN_CONTEXT& token, const KeyPlace& place, KeyOrigin origin, ByteView pair,
                           uint8_t& keyId) {
  NewKey newKey{place.containerIndex, origin, pair, {}};
  TRY(token.osr.isNet ? osrnet_CreateContainer(token, place, newKey) : osrmd_CreateContainer(token, place, newKey));
  keyId = newKey.key.keyId;
  return kOk;
}

}  // namespace vornik
