#include "ostrel/objects/container_slots.h"

#include "ostrel/engine/card_memory.h"
#include "ostrel/engine/configuration.h"
#include "ostrel/keys/key_id.h"
#include "ostrel/keys/key_objects.h"
#include "ostrel/objects/companion_files.h"
#include "ostrel/objects/containers.h"
#include "ostrel/objects/handles.h"
#include "ostrel/objects/object_trace.h"
#include "ostrel/objects/static_keys.h"
#include "ostrel/roles/key_role.h"
#include "ostrel/roles/pin_info.h"

namespace vornik {
namespace {

// The card memory that a new key pair may take.
constexpr size_t kEcKeyMemory = 3072;
constexpr size_t kRsaKeyMemory = 4096;

Status checkRoleIsKnown(TOKEN_CONTEXT& token, ROLES role) {
  bool withoutPin = false;
  return osr_isRoleWithoutPin(token, role, withoutPin);
}

Status osrmd_checkCreateContainer(TOKEN_CONTEXT& token, bool isEc) {
  TRY(osr_requireWritable(token));
  return osr_checkFreeMemory(token, isEc ? kEcKeyMemory : kRsaKeyMemory);
}

Status checkRoleChange(const TOKEN_CONTEXT& token, const OSR_CONTAINER_INFO& info, ROLES role) {
  if (role == ROLES_PIN_ADMIN) {
    kTrace.message("Impossible to set container role to ADMIN");
    return kErrWrongState;
  }
  const bool holdsSignKey = info.role_id == kSignRole && info.signature.exists();
  if (role == info.role_id || !token.osr.isStaticProfile || holdsSignKey) return kOk;
  kTrace.message("Impossible to change container role for static profile cards");
  return kErrWrongState;
}

// The record has one role for both halves, so both keys must obey it.
Status giveKeysToRole(TOKEN_CONTEXT& token, size_t index, const OSR_CONTAINER_INFO& info, ROLES role) {
  for (const ContainerKey& half : {info.exchange, info.signature}) {
    if (!half.exists()) continue;
    CardKey key;
    TRY(osr_getKeyId(token, ContainerUse::kUsed, half.key_spec, index, key));
    TRY(osr_setKeyRole(token, key.keyId, role));
  }
  return kOk;
}

Status deleteCardKey(TOKEN_CONTEXT& token, const KeyPlace& place) {
  CardKey key;
  const Status rv = osr_getKeyId_md(token, false, place, key);
  // A card that was pulled between the two records has a container to which no key is lent.
  if (rv == kErrNotFound && token.osr.isStaticProfile) return kOk;
  TRY(rv);
  if (!token.osr.isStaticProfile) return osr_deleteKeyPairObject(token, key.keyId);
  TRY(osr_clearKeyPairObject(token, key.keyId, false));
  return osr_delStaticKeyInfo(token, place.containerIndex, static_cast<KeySpec>(place.keySpec));
}

Status forgetContainerKey(TOKEN_CONTEXT& token, size_t index, KeySpec spec) {
  CONTAINERS_INFO containers;
  TRY(osr_getContainersInfo(token, containers));
  if (index >= containers.count()) return kErrInvalidArgument;

  OSR_CONTAINER_INFO& info = containers.containersInfo[index];
  info.half(spec) = {};
  if (info.signature.exists() || info.exchange.exists()) return osr_setContainersInfo(token, containers);
  TRY(osr_setContainerInfo(token, index, false, ROLES_PIN_USER, {.key_spec = kSpecAny}));
  return osr_updateContainerCount(token, +1);
}

}  // namespace

Status osr_getEmptyContainer(TOKEN_CONTEXT& token, ROLES role, std::optional<size_t>& containerIndex,
                             ROLES* recordRole) {
  const TraceScope trace(kFormatModule);
  trace.dec("role", role);
  return trace.run([&] {
    CONTAINERS_INFO containers;
    TRY(osr_getContainersInfo(token, containers));
    TRY(checkRoleIsKnown(token, role));

    const auto& records = containers.containersInfo;
    const auto* const empty = std::ranges::find(records, false, &OSR_CONTAINER_INFO::is_used);
    containerIndex.reset();
    if (empty != records.end()) {
      containerIndex = empty - records.begin();
      if (recordRole) *recordRole = roleFromBits(empty->role_id);
      trace.dec("*originalRole", empty->role_id);
    }
    trace.dec("*containerIndex", tracedIndex(containerIndex));
    return kOk;
  });
}

Status osr_checkCreateContainer(TOKEN_CONTEXT& token, bool isEc) {
  return token.osr.isNet ? kOk : osrmd_checkCreateContainer(token, isEc);
}

Status osr_SetContainerRoleIdentifier(TOKEN_CONTEXT& token, size_t index, ROLES role) {
  const TraceScope trace(kFormatModule);
  trace.dec("container_index", index).dec("role", role);
  return trace.run([&] {
    CONTAINERS_INFO containers;
    TRY(osr_getContainersInfo(token, containers));
    if (index >= containers.count() || !containers.containersInfo[index].is_used) {
      trace.message("Invalid container index");
      return CKR_ARGUMENTS_BAD;
    }
    OSR_CONTAINER_INFO& info = containers.containersInfo[index];
    TRY(checkRoleChange(token, info, role));
    if (token.osr.isPlusCard) TRY(giveKeysToRole(token, index, info, role));
    info.role_id = role;
    return osr_setContainersInfo(token, containers);
  });
}

Status osr_delPubKey(TOKEN_CONTEXT& token, EngineHandle handle) { return osr_deleteP11PubKeyObject(token, handle); }

Status osr_delPrvKey(TOKEN_CONTEXT& token, EngineHandle handle) {
  const TraceScope trace(kFormatModule);
  trace.hex("handle", handle);
  return trace.run([&] {
    const size_t index = handleIndex(handle);
    const KeySpec spec = handleKeySpec(handle);
    ignoreStatus(osr_deleteP11PubKeyObject(token, publicKeyHandle(spec, index)));

    OSR_CONTAINER_INFO info;
    TRY(osr_getContainerInfo(token, index, info));
    if (!info.is_used || info.half(spec).key_spec != spec) return kErrNotFound;
    TRY(deleteCardKey(token, {index, spec, info.half(spec).bit_size, roleFromBits(info.role_id)}));
    if (!token.osr.isNet) TRY(forgetContainerKey(token, index, spec));
    return osr_deleteP11PrivKeyObject(token, handle);
  });
}

}  // namespace vornik
