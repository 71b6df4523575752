#include "ostrel/keys/key_id.h"

#include "ostrel/channel/applet_version.h"
#include "ostrel/keys/key_commands.h"
#include "ostrel/objects/containers.h"
#include "ostrel/objects/handles.h"
#include "ostrel/objects/static_keys.h"
#include "ostrel/roles/role_ids.h"

namespace vornik {
namespace {

struct KeySpecRow {
  KeySpec keySpec;
  size_t bits;
  uint8_t base;
};

constexpr KeySpecRow kKeySpecs[] = {
    {kSpecRsaExchange, 1024, 0x10}, {kSpecRsaSignature, 1024, 0x20},  //
    {kSpecRsaExchange, 2048, 0x30}, {kSpecRsaSignature, 2048, 0x40},  //
    {kSpecEcdhP256, 256, 0x50},     {kSpecEcdsaP256, 256, 0x60},      //
    {kSpecEcdhP384, 384, 0x70},     {kSpecEcdsaP384, 384, 0x80},      //
    {kSpecEcdhP521, 521, 0x90},     {kSpecEcdsaP521, 521, 0xA0},      //
    {kSpecRsaExchange, 3072, 0xB0}, {kSpecRsaSignature, 3072, 0xC0},  //
    {kSpecRsaExchange, 4096, 0xD0}, {kSpecRsaSignature, 4096, 0xE0},
};

// The late plus applets number their keys in pairs from here, whatever their algorithm.
constexpr size_t kFirstPairedKeyId = 0x10;

Status noKeyFound() {
  kTrace.dec("found", 0).message("No key found in container");
  return kErrNotFound;
}

Status invalidContainerIndex() {
  kTrace.message("Invalid container index");
  return CKR_ARGUMENTS_BAD;
}

size_t computeKeyId(const OSR_CARD_STATE& osr, const KEY_SPEC_INFO& info, size_t containerIndex) {
  if (osr.isNet) return containerIndex;
  if (osr_isLatePlusApplet(osr))
    return kFirstPairedKeyId + 2 * containerIndex + (info.usage == kUsageSignature ? 1 : 0);
  return info.base + containerIndex + 1;
}

// The key of a card that makes its keys on demand.
Status computedKey(const TOKEN_CONTEXT& token, const KeyPlace& place, CardKey& key) {
  const std::optional<KEY_SPEC_INFO> info = osr_keySpecInfo(place.keySpec, place.bits);
  if (!info) return noKeyFound();
  const size_t keyId = computeKeyId(token.osr, *info, place.containerIndex);
  if (keyId > UINT8_MAX) return invalidContainerIndex();
  key = {static_cast<uint8_t>(keyId), place.keySpec, info->isEcc() ? info->curveBits : place.bits, info->isEcc(),
         place.role};
  return kOk;
}

Status fromStaticKey(const STATIC_KEY_INFO& record, KeySpec keySpec, CardKey& key) {
  if (record.keyId == 0) return invalidContainerIndex();
  if (!isRole(record.roleId) || !osr_keySpecInfo(keySpec, record.keySize)) return CKR_DEVICE_ERROR;
  key = {record.keyId, keySpec, record.keySize, record.isEc(), record.roleId};
  return kOk;
}

// These two give kErrNotFound when the static profile has no such key.
Status lentStaticKey(TOKEN_CONTEXT& token, const KeyPlace& place, CardKey& key) {
  STATIC_KEY_INFO record;
  TRY(osr_getStaticKeyBy(token, {.keySpec = place.keySpec, .container = place.containerIndex}, record));
  return fromStaticKey(record, place.keySpec, key);
}

Status freeStaticKey(TOKEN_CONTEXT& token, const KeyPlace& place, CardKey& key) {
  STATIC_KEYS_INFO keys;
  TRY(osr_getStaticKeyInfo(token, keys));
  for (STATIC_KEY_INFO& record : keys) {
    const bool sameHalf = isSignatureSpec(record.keySpec) == isSignatureSpec(place.keySpec);
    if (record.container == place.containerIndex && sameHalf) record.keySpec = kSpecNone;
  }

  StaticKeyFilter filter{.keySpec = kSpecNone,
                         .isEc = !isRsaSpec(place.keySpec),
                         .keyUsage = usageOfSpec(place.keySpec),
                         .keySize = place.bits};
  if (place.role != ROLES_NONE) filter.roleId = place.role;
  const STATIC_KEY_INFO* const record = osr_filterStaticKeyBy(keys, filter);
  return record ? fromStaticKey(*record, place.keySpec, key) : kErrNotFound;
}

Status withoutStaticKey(Status rv, Status result) {
  return rv == kErrNotFound ? failWithDetail(kDetailNoStaticKey, result) : rv;
}

// Takes the key spec, size and role from the container's record where it has them.
void completePlace(const OSR_CONTAINER_INFO& info, KeyPlace& place) {
  if (!info.is_used) return;
  place.role = info.role_id;
  if (place.keySpec == kSpecAny) {
    const bool hasExchangeKey = osr_keySpecInfo(info.exchange.key_spec, info.exchange.bit_size).has_value();
    place.keySpec = hasExchangeKey ? info.exchange.key_spec : info.signature.key_spec;
  }
  if (const ContainerKey& half = info.half(place.keySpec); half.key_spec == place.keySpec) place.bits = half.bit_size;
}

Status findKey(TOKEN_CONTEXT& token, ContainerUse use, KeyPlace place, CardKey& key) {
  OSR_CONTAINER_INFO info;
  TRY(osr_getContainerInfo(token, place.containerIndex, info));
  if (use != ContainerUse::kAny && info.is_used != (use == ContainerUse::kUsed)) {
    kTrace.message("Container in incompatible state");
    return CKR_ARGUMENTS_BAD;
  }
  completePlace(info, place);

  CardKey computed;
  TRY(computedKey(token, place, computed));
  if (token.osr.isStaticProfile) {
    if (use != ContainerUse::kFree) return lentStaticKey(token, place, key);
    place.role = ROLES_NONE;
    return withoutStaticKey(freeStaticKey(token, place, key), CKR_DEVICE_MEMORY);
  }
  if (!isRole(computed.role)) return CKR_DEVICE_ERROR;
  key = computed;
  return kOk;
}

}  // namespace

std::optional<KEY_SPEC_INFO> osr_keySpecInfo(KeySpec keySpec, size_t bits) {
  const bool rsa = isRsaSpec(keySpec);
  for (const KeySpecRow& row : kKeySpecs) {
    if (row.keySpec == keySpec && (!rsa || row.bits == bits)) {
      return KEY_SPEC_INFO{row.base, usageOfSpec(keySpec), rsa ? 0 : row.bits};
    }
  }
  return std::nullopt;
}

Status osr_getKeyId(TOKEN_CONTEXT& token, ContainerUse use, KeySpec keySpec, size_t containerIndex, CardKey& key,
                    size_t bits) {
  const TraceScope trace(kKeysModule);
  trace.flag("checkUsed", use != ContainerUse::kAny).flag("is_used", use == ContainerUse::kUsed);
  trace.dec("check_keyspec", keySpec).dec("container_index", containerIndex);
  return trace.run([&] {
    TRY(findKey(token, use, {containerIndex, keySpec, bits, token.osr.userRole}, key));
    trace.hex("*keyId", key.keyId).dec("*keyAlg", key.isEcc).dec("*keyLen", key.bits);
    trace.hex("*role", key.role).dec("*keyspec", key.keySpec);
    return kOk;
  });
}

Status keyOfHandle(TOKEN_CONTEXT& token, EngineHandle handle, CardKey& key) {
  return osr_getKeyId(token, ContainerUse::kUsed, handleKeySpec(handle), handleIndex(handle), key);
}

Status osr_getKeyId_md(TOKEN_CONTEXT& token, bool forCreate, const KeyPlace& place, CardKey& key) {
  const TraceScope trace(kKeysModule);
  trace.dec("container_index", place.containerIndex);
  return trace.run([&] {
    if (!token.osr.isStaticProfile) {
      TRY(computedKey(token, place, key));
    } else if (forCreate) {
      TRY(withoutStaticKey(freeStaticKey(token, place, key), CKR_TEMPLATE_INCONSISTENT));
    } else {
      TRY(withoutStaticKey(lentStaticKey(token, place, key), kErrNotFound));
    }
    trace.hex("*keyId", key.keyId);
    return kOk;
  });
}

}  // namespace vornik
