// The properties of a key container: the role that owns it, its ECDH key for logon, and which keys need a touch.

#include "ostrel/keys/key_id.h"
#include "ostrel/keys/key_queries.h"
#include "ostrel/net/net_keys.h"
#include "ostrel/objects/container_slots.h"
#include "ostrel/objects/containers.h"
#include "ostrel/table/property_handlers.h"
#include "ostrel/table/property_names.h"
#include "ostrel/table/property_value.h"
#include "ostrel/table/role_handlers.h"
#include "ostrel/table/table_trace.h"
#include "tool/base/table.h"

namespace vornik {
namespace {

// A container that is in use, among all those of the card.
struct Container {
  uint8_t index = 0;
  CONTAINERS_INFO all;

  OSR_CONTAINER_INFO& record() { return all.containersInfo[index]; }
};

Status openContainer(TOKEN_CONTEXT& token, uint8_t index, Container& container) {
  container.index = index;
  TRY(osr_getContainersInfo(token, container.all));
  if (index >= container.all.count()) return kScardInvalidParameter;
  return container.record().is_used ? kOk : kScardNoKeyContainer;
}

Status getPinIdentifier(TOKEN_CONTEXT& /*token*/, Container& container, PropertyOut out) {
  PinId pinId = 0;
  TRY(osr_md_roleToPinId(container.record().role_id, pinId));
  return copyOutDword(pinId, out);
}

Status setPinIdentifier(TOKEN_CONTEXT& token, Container& container, ByteView data) {
  PinId pinId = 0;
  ROLES role = ROLES_NONE;
  TRY(readValue(data, pinId));
  if (pinId == ROLE_EVERYONE) return kScardSecurityViolation;
  if (pinId == ROLE_ADMIN) return kScardInvalidParameter;
  TRY(osr_md_pinIdToRole(pinId, role));

  if (token.osr.isNet) return osrnet_setContainerProperty(token, container.index, role);
  if (!token.osr.isPlusCard) return kScardUnsupportedFeature;
  const Status rv = osr_SetContainerRoleIdentifier(token, container.index, role);
  return rv == CKR_ARGUMENTS_BAD || rv == kErrWrongState ? kScardInvalidParameter : rv;
}

Status getEcdhKey(TOKEN_CONTEXT& /*token*/, Container& container, PropertyOut out) {
  const ByteView value = bytesOf(container.record().ecdh_logon);
  return out.buffer.size() == value.size() ? osr_md_copyOut(value, out) : kScardInvalidParameter;
}

Status setEcdhKey(TOKEN_CONTEXT& token, Container& container, ByteView data) {
  if (token.osr.isNet) return kScardInvalidParameter;
  TRY(readValue(data, container.record().ecdh_logon));
  return osr_setContainersInfo(token, container.all);
}

Status needsTouch(TOKEN_CONTEXT& token, uint8_t index, const ContainerKey& half, BOOL& touch) {
  if (!half.exists()) return kOk;
  CardKey key;
  TRY(osr_getKeyId(token, ContainerUse::kUsed, half.key_spec, index, key));
  touch = osr_isKeyProtectedTS(token, key.keyId) ? TRUE : FALSE;
  return kOk;
}

Status getTouchSense(TOKEN_CONTEXT& token, Container& container, PropertyOut out) {
  struct {
    BOOL signature = FALSE;
    BOOL exchange = FALSE;
  } touch;
  TRY(needsTouch(token, container.index, container.record().signature, touch.signature));
  TRY(needsTouch(token, container.index, container.record().exchange, touch.exchange));
  return osr_md_copyOut(bytesOf(touch), out);
}

struct ContainerProperty {
  std::wstring_view name;
  Status (*get)(TOKEN_CONTEXT& token, Container& container, PropertyOut out);
  Status (*set)(TOKEN_CONTEXT& token, Container& container, ByteView data);  // optional
};

constexpr ContainerProperty kTable[] = {
    {CCP_PIN_IDENTIFIER, getPinIdentifier, setPinIdentifier},
    {CCP_PIN_IDENTIFIER_EX, getPinIdentifier, setPinIdentifier},
    {CCP_ASSOCIATED_ECDH_KEY, getEcdhKey, setEcdhKey},
    {CCP_TS_CONTAINER, getTouchSense, nullptr},
};

}  // namespace

Status osr_md_getContainerProperty(TOKEN_CONTEXT& token, uint8_t index, std::wstring_view name, MutableBytes out,
                                   size_t& length) {
  const TraceScope trace(kTableModule);
  trace.dec("bContainerIndex", index);
  return trace.run([&] {
    Container container;
    TRY(openContainer(token, index, container));
    const auto* const property = findRow(kTable, name, &ContainerProperty::name);
    return property ? property->get(token, container, {out, length}) : kScardInvalidParameter;
  });
}

Status osr_md_setContainerProperty(TOKEN_CONTEXT& token, uint8_t index, std::wstring_view name, ByteView data) {
  const TraceScope trace(kTableModule);
  trace.dec("bContainerIndex", index);
  return trace.run([&] {
    Container container;
    TRY(openContainer(token, index, container));
    const auto* const property = findRow(kTable, name, &ContainerProperty::name);
    return property && property->set ? property->set(token, container, data) : kScardInvalidParameter;
  });
}

}  // namespace vornik
