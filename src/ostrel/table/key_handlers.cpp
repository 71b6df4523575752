#include "ostrel/table/key_handlers.h"

#include <vornik/cardmod.h>

#include "crypto/curves.h"
#include "ostrel/channel/applet_version.h"
#include "ostrel/engine/card_memory.h"
#include "ostrel/keys/create_container.h"
#include "ostrel/objects/containers.h"
#include "ostrel/objects/handles.h"
#include "ostrel/table/role_handlers.h"
#include "ostrel/table/table_trace.h"
#include "tool/base/table.h"
#include "tool/host/process.h"

namespace vornik {
namespace {

constexpr size_t kMaxStaticContainerIndex = 32;

constexpr uint32_t kTestToolAlgorithms[] = {0, CALG_SHA1, CALG_SHA_256, CALG_SHA_384, CALG_SHA_512};

KeySpec specOfHalf(const OSR_CONTAINER_INFO& info, bool signature) {
  return (signature ? info.signature : info.exchange).key_spec;
}

Status pinOfStaticKey(TOKEN_CONTEXT& token, const NewKeyRequest& request, PinId& needed) {
  if (request.bits == 0 || request.containerIndex > kMaxStaticContainerIndex) return kScardInvalidParameter;
  const KeySpec spec = osr_keySpecFor(kUsageSignature, eccCurveFromBits(request.bits) != nullptr, request.bits);
  CardKey key;
  TRY(chooseCardKey(token, {request.containerIndex, spec, request.bits, ROLES_PIN_USER}, KeyOrigin::kImport, key));
  return osr_md_roleToPinId(key.role, needed);
}

bool isAlgorithmSupported(const OSR_CARD_STATE& osr, uint32_t algId) {
  if (cmIsCmckProcess() && !contains(kTestToolAlgorithms, algId)) return false;
  return !(algId == CALG_SHA1 && isFipsLevel3(osr) && isStrictPlusCard(osr));
}

}  // namespace

Status osr_md_getKeyHandle(TOKEN_CONTEXT& token, uint8_t index, bool signature, EngineHandle& handle, PinId* pinId) {
  const TraceScope trace(kTableModule);
  trace.dec("index", index).flag("sign", signature);
  return trace.run([&] {
    OSR_CONTAINER_INFO info;
    TRY(osr_getContainerInfo(token, index, info));
    const KeySpec spec = specOfHalf(info, signature);
    if (!info.is_used || spec == kSpecNone) return kScardNoKeyContainer;
    if (isSignatureSpec(spec) != signature) return CKR_DEVICE_ERROR;
    if (pinId) TRY(osr_md_roleToPinId(info.role_id, *pinId));
    handle = privateKeyHandle(spec, index);
    trace.handle("*handleID", handle);
    return kOk;
  });
}

Status osr_md_getCertHandle(TOKEN_CONTEXT& token, uint8_t index, bool signature, EngineHandle& handle) {
  return TraceScope(kTableModule).run([&] {
    OSR_CONTAINER_INFO info;
    TRY(osr_getContainerInfo(token, index, info));
    handle = info.is_used ? makeHandle(kObjCertificate, specOfHalf(info, signature), index) : kNoCertHandle;
    return kOk;
  });
}

Status osr_md_getFreeSpace(TOKEN_CONTEXT& token, FreeSpace& space) {
  return TraceScope(kTableModule).run([&] {
    int32_t bytes = 0;
    CONTAINERS_INFO containers;
    TRY(osr_getFreeMemory(token, bytes));
    TRY(osr_getContainersInfo(token, containers));
    const auto unused = std::ranges::count(containers.containersInfo, false, &OSR_CONTAINER_INFO::is_used);
    space = {static_cast<uint32_t>(bytes), static_cast<uint32_t>(unused), static_cast<uint32_t>(containers.count())};
    return kOk;
  });
}

Status osr_md_getNeededLoginPin(TOKEN_CONTEXT& token, const NewKeyRequest& request, PinId& needed) {
  const TraceScope trace(kTableModule);
  return trace.run([&] {
    PinId pinId = request.pinId;
    if (token.osr.isStaticProfile && pinId == ROLE_USER && request.signature && !cmIsCmckProcess()) {
      TRY(pinOfStaticKey(token, request, pinId));
    }
    needed = pinId;
    trace.dec("*neededPinId", needed);
    return kOk;
  });
}

Status osr_md_supportAlgId(TOKEN_CONTEXT& token, uint32_t algId, bool& support) {
  const TraceScope trace(kTableModule);
  trace.hex("algId", algId);
  return trace.run([&] {
    support = isAlgorithmSupported(token.osr, algId);
    trace.flag("*support", support);
    return kOk;
  });
}

}  // namespace vornik
