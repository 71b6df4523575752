#include "ostrel/objects/formats.h"

#include "ostrel/objects/attribute_table.h"
#include "ostrel/objects/certificate_attributes.h"
#include "ostrel/objects/features.h"
#include "ostrel/objects/handles.h"
#include "ostrel/objects/key_attributes.h"
#include "ostrel/objects/object_trace.h"
#include "ostrel/roles/login_handlers.h"
#include "ostrel/roles/role_ids.h"

namespace vornik {
namespace {

// The two that have no name are features of other engines' cards.
constexpr EngineHandle kReadOnlyFeatures[] = {kUnlockHandle, kCacheHandle, 0x240000, 0x280000, kKeyContainersHandle};

template <auto kOperation, class Attributes>
Status forRoleOf(TOKEN_CONTEXT& token, EngineHandle handle, Attributes& attributes) {
  if (handleIndex(handle) >= kMaxRoles) return CKR_OBJECT_HANDLE_INVALID;
  return kOperation(token, osr_roleFromIndex(handleIndex(handle)), attributes);
}

template <Status kStatus, class Attributes>
Status refuse(TOKEN_CONTEXT& /*token*/, EngineHandle /*handle*/, Attributes& /*attributes*/) {
  return kStatus;
}

struct ObjectFormat {
  OBJ_TYPES type;
  Status (*read)(TOKEN_CONTEXT& token, EngineHandle handle, ATT_NODE& node);
  Status (*write)(TOKEN_CONTEXT& token, EngineHandle handle,
                  ATT_TEMPLATE& attributes) = refuse<CKR_OBJECT_HANDLE_INVALID>;
};

constexpr ObjectFormat kFormats[] = {
    {kObjCertificate, osr_formatCertAttr},
    {kObjRootCertificate, osr_formatCACertAttrMD, refuse<CKR_ATTRIBUTE_READ_ONLY>},
    {kObjSwysCertificate, osr_formatSWYSCertAttr, refuse<CKR_ATTRIBUTE_READ_ONLY>},
    {kObjSwysCaCertificate, osr_formatSWYSCertAttr, refuse<CKR_ATTRIBUTE_READ_ONLY>},
    {kObjRsaPublicKey, osr_formatRsaPubKeyAttr},
    {kObjRsaPrivateKey, osr_formatRsaPrvKeyAttr},
    {kObjEcPublicKey, osr_formatEccPubKeyAttr},
    {kObjEcPrivateKey, osr_formatECCPrvKeyAttr},
    {kObjPinConfig, forRoleOf<osr_formatReadPinConfig>, forRoleOf<osr_formatWritePinConfig>},
    {kObjPinPolicy, forRoleOf<osr_formatReadPinPolicy>, forRoleOf<osr_formatWritePinPolicy>},
    {kObjUnsupported1, refuse<kErrNotSupported>, refuse<kErrNotSupported>},
    {kObjUnsupported2, refuse<kErrNotSupported>, refuse<kErrNotSupported>},
};

const ObjectFormat* formatOf(EngineHandle handle) { return findRow(kFormats, handleType(handle), &ObjectFormat::type); }

// The card's format is checked once for a whole template.
Status readAttribute(TOKEN_CONTEXT& token, EngineHandle handle, ATT_NODE& node, bool& formatChecked) {
  if (node.type == CKA_TOKEN || node.type == VKCKA_DESTROYABLE) return answerWith(node, true);
  if (handle == kTokenInfoHandle) return osr_formatReadTokenObjAttr(token, node);
  if (handle == kCapiHandle) return osr_formatReadCapiAttr(token, node);

  if (!std::exchange(formatChecked, true)) TRY(osr_checkValidFormatInternal(token));
  const ObjectFormat* const format = formatOf(handle);
  return format ? format->read(token, handle, node) : CKR_OBJECT_HANDLE_INVALID;
}

Status writeAttributes(TOKEN_CONTEXT& token, EngineHandle handle, ATT_TEMPLATE& attributes) {
  if (handle == kCapiHandle) return osr_formatWriteCapi(token, attributes);
  if (contains(kReadOnlyFeatures, handle)) return CKR_ATTRIBUTE_READ_ONLY;
  const ObjectFormat* const format = formatOf(handle);
  return format ? format->write(token, handle, attributes) : CKR_OBJECT_HANDLE_INVALID;
}

}  // namespace

Status osr_formatReadObject(TOKEN_CONTEXT& token, EngineHandle handle, ATT_TEMPLATE& attributes) {
  const TraceScope trace(kFormatModule);
  trace.hex("handle", handle);
  return trace.run([&] {
    bool formatChecked = false;
    for (ATT_NODE& node : attributes) TRY(readAttribute(token, handle, node, formatChecked));
    trace.record("t", attributes, tmplTracePrinter);
    return kOk;
  });
}

Status osr_formatGetObjectSize(TOKEN_CONTEXT& token, EngineHandle handle, size_t& size) {
  const TraceScope trace(kFormatModule);
  trace.hex("handle", handle);
  return trace.run([&] {
    TRY(osr_checkValidFormatInternal(token));
    if (handleType(handle) == kObjCertificate) return osr_getSizeCertObject(token, handle, size);
    if (handleType(handle) == kObjRootCertificate) return osr_getSizeCertMDObject(token, handle, size);
    return CKR_FUNCTION_FAILED;
  });
}

Status osr_formatWriteObject(TOKEN_CONTEXT& token, EngineHandle handle, ATT_TEMPLATE& attributes) {
  const TraceScope trace(kFormatModule);
  trace.hex("handle", handle);
  return trace.run([&] {
    const Status rv = writeAttributes(token, handle, attributes);
    return rv == kErrNotFound ? CKR_FUNCTION_FAILED : rv;
  });
}

}  // namespace vornik
