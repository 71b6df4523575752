/*
 * Works out facts about a container's key from its record, the card and the role links, for
 * callers that hold an engine handle. For .NET cards the generated flag comes from the record and
 * the signature-key question is answered with no. For the others the card is asked first about the
 * flag, with the record to fall back on, and the result is kept in the token's public cache.
 */
#include "ostrel/objects/key_facts.h"

#include "ostrel/keys/key_queries.h"
#include "ostrel/objects/container_map.h"
#include "ostrel/objects/containers.h"
#include "ostrel/objects/handles.h"
#include "ostrel/objects/object_trace.h"
#include "ostrel/objects/static_keys.h"
#include "ostrel/roles/links.h"
#include "tool/base/table.h"
#include "tool/base/text.h"

namespace vornik {
namespace {

// The classes whose handle index is a container's. Root and signing reader certificates are left
// out, as their low bytes mean something else.
constexpr OBJ_TYPES kContainerObjects[] = {kObjCertificate, kObjRsaPublicKey, kObjRsaPrivateKey, kObjEcPublicKey,
                                           kObjEcPrivateKey};

constexpr size_t kMaxAnsiName = 256;

Status generatedByRecord(TOKEN_CONTEXT& token, EngineHandle handle, bool& generated) {
  OSR_CONTAINER_INFO info;
  TRY(osr_getContainerInfo(token, handleIndex(handle), info));
  if (!info.is_used) return CKR_KEY_HANDLE_INVALID;
  // The handle's spec picks the half, so the two keys of one container can answer differently.
  generated = info.half(handleKeySpec(handle)).is_obkg;
  return kOk;
}

Status generatedOnMdCard(TOKEN_CONTEXT& token, EngineHandle handle, uint8_t keyId, bool& generated) {
  // A cached 0 is an answer, not a gap: only a missing entry leads to the card.
  if (const auto cached = cacheGetU32(token.publicCache, keyGeneratedCacheKey(keyId))) {
    generated = *cached != 0;
    return kOk;
  }
  // A failed query does not end the call, whatever its status. If the record fails as well, the
  // TRY leaves before anything is cached.
  if (osrmd_getKeyGenInfo(token, keyId, generated) != kOk) TRY(generatedByRecord(token, handle, generated));
  cacheSetU32(token.publicCache, keyGeneratedCacheKey(keyId), generated);
  return kOk;
}

Status osrmd_isCCKey(TOKEN_CONTEXT& token, EngineHandle handle, bool& isCC) {
  // Comes before the role check, so a handle of a wrong class fails even on a card without a
  // signing role.
  if (!contains(kContainerObjects, handleType(handle))) return kErrInvalidArgument;
  const ROLES signRole = osr_getSignRole(token);
  // Leaves isCC as it came, so the caller must have set it to false.
  if (signRole == ROLES_NONE) return kOk;
  STATIC_KEY_INFO key;
  TRY(osr_getStaticKeyBy(token, {.keySpec = handleKeySpec(handle), .container = handleIndex(handle)}, key));
  isCC = key.roleId == signRole;
  return kOk;
}

}  // namespace

// An RSA key is asked for by id and spec, because the id alone would not tell the two keys of a
// .NET container apart.
Status readPublicKey(TOKEN_CONTEXT& token, const CardKey& key, Buffer& publicKey) {
  return key.isEcc ? osr_getEccPubKey(token, key.keyId, publicKey)
                   : osr_getPubKeyModulus(token, key.keyId, key.keySpec, publicKey);
}

Status osr_isKeyGenerated(TOKEN_CONTEXT& token, EngineHandle handle, uint8_t keyId, bool& isKeyGen) {
  const TraceScope trace(kFormatModule);
  trace.hex("keyId", keyId);
  return trace.run([&] {
    // Both keys of a .NET container have one id, so the answer cannot be cached under it.
    TRY(token.osr.isNet ? generatedByRecord(token, handle, isKeyGen)
                        : generatedOnMdCard(token, handle, keyId, isKeyGen));
    trace.flag("*isKeyGen", isKeyGen);
    return kOk;
  });
}

Status osr_isCCKey(TOKEN_CONTEXT& token, EngineHandle handle, bool& isCC) {
  const TraceScope trace(kFormatModule);
  trace.hex("handle", handle);
  return trace.run([&] {
    // The local keeps isCC untouched when the lookup fails. On a .NET card it stays false, and the
    // handle's class is not checked.
    bool result = false;
    if (!token.osr.isNet) TRY(osrmd_isCCKey(token, handle, result));
    isCC = result;
    trace.flag("*isCC", isCC);
    return kOk;
  });
}

Status osr_getKeyRoleID(TOKEN_CONTEXT& token, EngineHandle handle, ATT_NODE& node) {
  const TraceScope trace(kFormatModule);
  trace.hex("handle", handle);
  return trace.run([&] {
    CardKey key;
    TRY(keyOfHandle(token, handle, key));
    PIN_LINK_REC link;
    // The user's own key needs no link: both branches below then give ROLES_PIN_USER.
    if (key.role != ROLES_PIN_USER) TRY(osr_pinLinkGetRoleLink(token, key.role, link));
    attReturnULong(node, osr_roleToUserType(link.joins(ROLES_PIN_USER) ? ROLES_PIN_USER : key.role));
    return kOk;
  });
}

Status answerContainerName(TOKEN_CONTEXT& token, size_t containerIndex, ATT_NODE& node) {
  CONTAINERS_MAP map;
  TRY(osr_getContainersMap(token, map));
  // Only the range of the index is checked here, not whether the container is in use.
  if (containerIndex >= map.size()) return kErrInvalidArgument;
  std::array<char, kMaxAnsiName> name{};
  const size_t length = toolWideToAnsi(name, map[containerIndex].name());
  attCopyOut(node, asBytes({name.data(), length}));
  return kOk;
}

Status osr_getContainerNameFull(TOKEN_CONTEXT& token, size_t containerIndex, ATT_NODE& node) {
  const TraceScope trace(kFormatModule);
  trace.dec("container_index", containerIndex);
  return trace.run([&] {
    OSR_CONTAINER_INFO info;
    TRY(osr_getContainerInfo(token, containerIndex, info));
    return info.is_used ? answerContainerName(token, containerIndex, node) : CKR_FUNCTION_FAILED;
  });
}

}  // namespace vornik
