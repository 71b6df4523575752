#include "ostrel/objects/container_map.h"

#include "ostrel/channel/send.h"
#include "ostrel/files/card_paths.h"
#include "ostrel/files/directories.h"
#include "ostrel/files/md_files.h"
#include "ostrel/files/named_files.h"
#include "ostrel/net/net_files.h"
#include "ostrel/objects/containers.h"
#include "ostrel/objects/formats.h"
#include "ostrel/objects/handles.h"
#include "ostrel/objects/object_trace.h"
#include "pkcs11/object/template.h"
#include "property/property.h"
#include "tool/base/text.h"

namespace vornik {
namespace {

bool skipsValidation() { return vkPropGetIntValue(kPropSkipContainersValidation) != 0; }

Status osrmd_getContainersMap(TOKEN_CONTEXT& token, size_t capacity, Buffer& file) {
  TRY(osr_READ(token, kPathCmapFile, file));
  if (file.size() / kContainerMapRecordSize <= capacity || skipsValidation()) return kOk;
  kTrace.message(
      "Perso not valid, the number of containers in EF0204(ContainersMap) higher than max containers number reported "
      "in EF0001(CardProperties)");
  return CKR_DEVICE_MEMORY;
}

Status osrnet_getContainersMap(TOKEN_CONTEXT& token, Buffer& file) {
  return osrnet_READ(token, kMscpDir, kCmapFileName, file);
}

Status osrmd_createContinerMapFile(TOKEN_CONTEXT& token, size_t size) {
  return allowStatus(kErrAlreadyExists, osr_CREATE_EF(token, kMscpDir, kCmapFileName, size, kEveryoneReadUserWrite));
}

Status osrnet_createContinerMapFile(TOKEN_CONTEXT& token, size_t size) {
  TRY(osr_CREATE_DF(token, kMscpDir, kDirTypeUser));
  return osrnet_createFileEx(token, kMscpDir, kCmapFileName, osrnet_aclOf(kEveryoneReadUserWrite).value_or(NetAcl{}),
                             size);
}

// The name as the map would hold it.
Status shortenName(std::string_view name, CONTAINER_MAP_RECORD& record) {
  Vector<wchar_t> wide;
  TRY(wide.allocate(name.size()));
  const size_t length = toolUtf8ToWide(wide, name);
  std::copy_n(wide.begin(), std::min(length, kMaxContainerName), record.guid.begin());
  return kOk;
}

Status keyHasName(TOKEN_CONTEXT& token, EngineHandle key, std::string_view name, bool& hasName) {
  ATT_TEMPLATE question;
  ATT_NODE* fullName = nullptr;
  TRY(tmplAddAlloc(question, VKCKA_CAPI_KEY_CONTAINER, name.size(), &fullName));
  TRY(osr_formatReadObject(token, key, question));
  hasName = asText(fullName->value()) == name;
  return kOk;
}

Status containerHasName(TOKEN_CONTEXT& token, size_t index, std::string_view name, bool& hasName) {
  kTrace.dec("index", index).message("SAME SHORT CONTAINER NAME, CHECK FULL NAME");
  OSR_CONTAINER_INFO info;
  TRY(allowStatus(kErrInvalidArgument, osr_getContainerInfo(token, index, info)));
  for (const ContainerKey& key : {info.signature, info.exchange}) {
    if (hasName || !key.exists()) continue;
    kTrace.dec("keySpec", key.key_spec);
    TRY(osr_allowRefusal(token, keyHasName(token, privateKeyHandle(key.key_spec, index), name, hasName)));
  }
  if (hasName) kTrace.message("SAME FULL CONTAINER NAME FOUND");
  return kOk;
}

}  // namespace

Status osr_getContainersMap(TOKEN_CONTEXT& token, CONTAINERS_MAP& map) {
  return TraceScope(kFormatModule).run([&] {
    size_t capacity = 0;
    TRY(containerCapacity(token, capacity));
    Buffer file;
    TRY(allowStatus(kErrNotFound, token.osr.isNet ? osrnet_getContainersMap(token, file)
                                                  : osrmd_getContainersMap(token, capacity, file)));
    TRY(map.allocate(capacity));
    ByteReader in(file);
    for (CONTAINER_MAP_RECORD& record : map) {
      if (in.remaining() >= kContainerMapRecordSize) record = readContainerMapRecord(in);
    }
    return kOk;
  });
}

Status osrmd_setContainersMap(TOKEN_CONTEXT& token, const CONTAINERS_MAP& map) {
  return TraceScope(kFormatModule).run([&] {
    Buffer file;
    TRY(file.build([&](ByteWriter& out) {
      for (const CONTAINER_MAP_RECORD& record : map) writeContainerMapRecord(record, out);
    }));
    if (!token.osr.isNet && skipsValidation()) {
      TRY(osr_allowRefusal(token, allowStatus(kErrNotFound, osr_DELETE(token, kMscpDir, kCmapFileName))));
    }
    TRY(osr_createContainerMapFile(token, file.size()));
    return osr_WRITE(token, kMscpDir, kCmapFileName, kPathCmapFile, file);
  });
}

Status osr_createContainerMapFile(TOKEN_CONTEXT& token, size_t size) {
  return token.osr.isNet ? osrnet_createContinerMapFile(token, size) : osrmd_createContinerMapFile(token, size);
}

Status osr_findContainerW(TOKEN_CONTEXT& token, std::wstring_view name, std::optional<size_t>& index) {
  const TraceScope trace(kFormatModule);
  return trace.run([&] {
    CONTAINERS_MAP map;
    TRY(osr_getContainersMap(token, map));
    size_t next = index ? *index + 1 : 0;
    while (next < map.size() && map[next].name() != name) ++next;
    index = next < map.size() ? std::optional(next) : std::nullopt;
    trace.dec("*index", tracedIndex(index));
    return kOk;
  });
}

Status osr_findContainerFull(TOKEN_CONTEXT& token, std::string_view name, std::optional<size_t>& index) {
  const TraceScope trace(kFormatModule);
  trace.str("container", name);
  return trace.run([&] {
    CONTAINER_MAP_RECORD wanted;
    TRY(shortenName(name, wanted));
    std::optional<size_t> candidate;
    // Every record that is not in use has the empty name.
    for (bool found = wanted.name().empty(); !found;) {
      TRY(osr_findContainerW(token, wanted.name(), candidate));
      if (!candidate) break;
      TRY(containerHasName(token, *candidate, name, found));
    }
    index = candidate;
    trace.dec("*pindex", tracedIndex(index));
    return kOk;
  });
}

Status osr_checkProfile(TOKEN_CONTEXT& token) {
  return TraceScope(kFormatModule).run([&] {
    CONTAINERS_INFO containers;
    CONTAINERS_MAP map;
    const bool overfull = osr_getContainersInfo(token, containers) == CKR_DEVICE_MEMORY ||
                          osr_getContainersMap(token, map) == CKR_DEVICE_MEMORY;
    return overfull ? CKR_DEVICE_MEMORY : kOk;
  });
}

}  // namespace vornik
