#include "ostrel/objects/containers.h"

#include "ostrel/engine/configuration.h"
#include "ostrel/files/card_paths.h"
#include "ostrel/files/md_files.h"
#include "ostrel/net/net_keys.h"
#include "ostrel/objects/object_trace.h"
#include "property/property.h"

namespace vornik {
namespace {

Status osrmd_getContainersInfo(TOKEN_CONTEXT& token, CONTAINERS_INFO& containers) {
  Buffer file;
  TRY(osr_READ(token, kPathContainersInfo, file));
  const size_t count = file.size() / kContainerInfoSize;
  if (count > containers.capacity && vkPropGetIntValue(kPropSkipContainersValidation) == 0) {
    kTrace.message(
        "Perso not valid, the number of containers in EF0002(ContainersInfo) higher than max containers number "
        "reported in EF0001(CardProperties)");
    return CKR_DEVICE_ERROR;
  }
  TRY(containers.containersInfo.allocate(std::min(count, containers.capacity)));
  ByteReader in(file);
  for (OSR_CONTAINER_INFO& info : containers.containersInfo) info = readContainerInfo(in);
  return in.status();
}

Status osrmd_getContainerInfo(TOKEN_CONTEXT& token, size_t index, OSR_CONTAINER_INFO& info) {
  CONTAINERS_INFO containers;
  TRY(osr_getContainersInfo(token, containers));
  if (index >= containers.count()) return kErrInvalidArgument;
  info = containers.containersInfo[index];
  return kOk;
}

ContainerKey describeNetKey(const NetContainer::Key& key, uint8_t generated) {
  return {(generated & 1) != 0, static_cast<uint16_t>(8 * key.modulus.size()), key.spec};
}

Status osrnet_getContainerInfo(TOKEN_CONTEXT& token, size_t index, OSR_CONTAINER_INFO& info) {
  if (index > UINT8_MAX) return kErrInvalidArgument;
  const auto netIndex = static_cast<uint8_t>(index);
  Buffer answer;
  const Status rv = osrnet_getCAPIContainer(token, netIndex, answer);
  if (rv == kErrNotFound) {
    info = {};
    return kOk;
  }
  TRY(rv);

  NetContainer keys;
  TRY(parseNetContainer(answer, keys));
  Buffer role;
  TRY(allowStatus(kErrNotFound, osrnet_getContainerProperty(token, netIndex, kNetContainerPropRole, role)));
  Buffer generated;
  TRY(allowStatus(kErrNotFound, osrnet_getContainerProperty(token, netIndex, kNetContainerPropType, generated)));

  const bool tellsGenerated = generated.size() == 2;
  info = {.is_used = true,
          .role_id = role.empty() || role[0] == ROLES_NONE ? ROLES_PIN_USER : static_cast<ROLES>(role[0]),
          .signature = describeNetKey(keys.signature, tellsGenerated ? generated[0] : 0),
          .exchange = describeNetKey(keys.exchange, tellsGenerated ? generated[1] : 0)};
  return kOk;
}

Status osrnet_getContainersInfo(TOKEN_CONTEXT& token, CONTAINERS_INFO& containers) {
  TRY(containers.containersInfo.allocate(containers.capacity));
  for (size_t index = 0; index < containers.count(); ++index) {
    TRY(osrnet_getContainerInfo(token, index, containers.containersInfo[index]));
  }
  return kOk;
}

Status osrmd_setContainerInfo(TOKEN_CONTEXT& token, size_t index, bool is_used, ROLES role_id,
                              const ContainerKey& key) {
  CONTAINERS_INFO containers;
  TRY(osr_getContainersInfo(token, containers));
  if (index >= containers.count()) return kErrInvalidArgument;

  OSR_CONTAINER_INFO& info = containers.containersInfo[index];
  info.is_used = is_used;
  info.role_id = role_id;
  info.ecdh_logon = 0;
  if (key.key_spec == kSpecAny) {
    info.signature = info.exchange = {key.is_obkg, key.bit_size, kSpecNone};
  } else {
    info.half(key.key_spec) = key;
  }
  return osr_setContainersInfo(token, containers);
}

Status osrnet_setContainerInfo(TOKEN_CONTEXT& token, size_t index, ROLES role_id) {
  if (index > UINT8_MAX) return kErrInvalidArgument;
  return osrnet_setContainerProperty(token, static_cast<uint8_t>(index), role_id);
}

}  // namespace

Status containerCapacity(TOKEN_CONTEXT& token, size_t& capacity) {
  CARD_PROPS props;
  TRY(osr_readCardProps(token, props));
  if (props.max_containers == 0) return CKR_DEVICE_ERROR;
  capacity = props.max_containers;
  return kOk;
}

Status osr_getContainersInfo(TOKEN_CONTEXT& token, CONTAINERS_INFO& containers) {
  return TraceScope(kFormatModule).run([&] {
    CONTAINERS_INFO read;
    TRY(containerCapacity(token, read.capacity));
    TRY(token.osr.isNet ? osrnet_getContainersInfo(token, read) : osrmd_getContainersInfo(token, read));
    containers = std::move(read);
    return kOk;
  });
}

Status osr_getContainerInfo(TOKEN_CONTEXT& token, size_t index, OSR_CONTAINER_INFO& info) {
  return token.osr.isNet ? osrnet_getContainerInfo(token, index, info) : osrmd_getContainerInfo(token, index, info);
}

Status osr_setContainersInfo(TOKEN_CONTEXT& token, const CONTAINERS_INFO& containers) {
  const TraceScope trace(kFormatModule);
  trace.handle("containersInfo->containersInfo", containers.containersInfo.data());
  trace.dec("containersInfo->count", containers.count());
  return trace.run([&] {
    Buffer file;
    TRY(file.allocate(containers.capacity * kContainerInfoSize));
    ByteWriter out(file);
    for (const OSR_CONTAINER_INFO& info : containers.containersInfo) writeContainerInfo(info, out);
    TRY(out.status());
    trace.buf("containers", file);
    return osrmd_WRITE(token, kPathContainersInfo, file);
  });
}

Status osr_setContainerInfo(TOKEN_CONTEXT& token, size_t index, bool is_used, ROLES role_id, const ContainerKey& key) {
  const TraceScope trace(kFormatModule);
  trace.dec("container_index", index).flag("is_used", is_used).dec("role_id", role_id);
  trace.flag("is_obkg", key.is_obkg).dec("bit_size", key.bit_size).dec("key_spec", key.key_spec).dec("ecdh_logon", 0);
  return trace.run([&] {
    return token.osr.isNet ? osrnet_setContainerInfo(token, index, role_id)
                           : osrmd_setContainerInfo(token, index, is_used, role_id, key);
  });
}

Status osr_updateContainerCount(TOKEN_CONTEXT& token, int delta) {
  CARD_PROPS props;
  TRY(osr_readCardProps(token, props));
  props.freeContainers = static_cast<uint8_t>(props.freeContainers + delta);
  return osr_writeCardProps(token, props);
}

}  // namespace vornik
