#include "ostrel/objects/default_container.h"

#include "ostrel/files/directories.h"
#include "ostrel/objects/certificate_files.h"
#include "ostrel/objects/certificate_key.h"
#include "ostrel/objects/damage.h"
#include "ostrel/objects/object_trace.h"

namespace vornik {
namespace {

constexpr uint8_t kValidDefault = kContainerValid | kContainerDefault;

std::optional<size_t> firstWithFlags(const CONTAINERS_MAP& map, uint8_t flags) {
  const auto* const record = std::ranges::find(map, flags, &CONTAINER_MAP_RECORD::flags);
  return record != map.end() ? std::optional<size_t>(record - map.begin()) : std::nullopt;
}

// It is empty when the container has none, or a damaged one.
Status readCertificateOf(TOKEN_CONTEXT& token, size_t index, const CONTAINER_MAP_RECORD& record, Buffer& certificate) {
  const CertFileKind kind{record.exchangeBits != 0 ? kUsageExchange : kUsageSignature};
  FILE_REC file;
  const Status rv = osr_findEF(token, kMscpDir, osr_formatContIndexToCertName(index, kind).card.view(), file);
  return allowDamage(token, rv == kOk ? osr_readCertificateObj(token, file, certificate) : rv);
}

Status chooseDefault(TOKEN_CONTEXT& token, const CONTAINERS_MAP& map, std::optional<size_t>& index) {
  std::optional<size_t> chosen = firstWithFlags(map, kValidDefault);
  if (!chosen) TRY(osr_getFirstSCLogonContainer(token, map, chosen));
  index = chosen ? chosen : firstWithFlags(map, kContainerValid);
  return kOk;
}

}  // namespace

Status osr_getFirstSCLogonContainer(TOKEN_CONTEXT& token, const CONTAINERS_MAP& map, std::optional<size_t>& index) {
  const TraceScope trace(kFormatModule);
  return trace.run([&] {
    std::optional<size_t> found;
    for (size_t i = 0; i < map.size() && !found; ++i) {
      if (map[i].flags != kContainerValid) continue;
      Buffer certificate;
      TRY(readCertificateOf(token, i, map[i], certificate));
      if (osr_isSmartCardLogonCert(certificate)) found = i;
    }
    index = found;
    trace.dec("*cont_index", tracedIndex(index));
    return kOk;
  });
}

Status osr_getDefaultContainer(TOKEN_CONTEXT& token, std::optional<size_t>& index) {
  CONTAINERS_MAP map;
  TRY(osr_getContainersMap(token, map));
  return chooseDefault(token, map, index);
}

Status osr_setDefaultContainer(TOKEN_CONTEXT& token, size_t index, bool scLogon) {
  const TraceScope trace(kFormatModule);
  trace.dec("cont_index", index).flag("scLogon", scLogon);
  return trace.run([&] {
    CONTAINERS_MAP map;
    TRY(osr_getContainersMap(token, map));
    std::optional<size_t> chosen = index;
    if (!scLogon || index >= map.size()) {
      if (firstWithFlags(map, kValidDefault)) return kOk;
      TRY(chooseDefault(token, map, chosen));
    }
    for (CONTAINER_MAP_RECORD& record : map) {
      if (record.flags == kValidDefault) record.flags = kContainerValid;
    }
    if (chosen) map[*chosen].flags = kValidDefault;
    return osrmd_setContainersMap(token, map);
  });
}

}  // namespace vornik
