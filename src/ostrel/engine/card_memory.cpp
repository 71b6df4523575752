#include "ostrel/engine/card_memory.h"

#include <utility>

#include "ostrel/engine/configuration.h"
#include "ostrel/net/net_card.h"
#include "pkcs11/object/attribute.h"
#include "tool/base/byte_reader.h"

namespace vornik {
namespace {

constexpr uint32_t kConfigTotalMemory = 0xFFFF0006;
constexpr int32_t kDefaultTotalMemory = 0x8000;

Status readFreeBytes(TOKEN_CONTEXT& token, uint32_t& bytes) {
  if (token.osr.isNet) {
    FreeSpace space;
    TRY(osrnet_queryFreeSpace(token, space));
    bytes = space.bytesAvailable;
  } else {
    CARD_PROPS props;
    TRY(osr_readCardProps(token, props));
    bytes = props.freeSpace;
  }
  return kOk;
}

}  // namespace

Status osr_getTotalMemory(TOKEN_CONTEXT& token, int32_t& bytes) {
  return TraceScope(kConfigModule).run([&] {
    ByteArray<sizeof(bytes)> room{};
    ATT_NODE total(kConfigTotalMemory, room);
    bool configured = false;
    TRY(osr_findConfiguredValue(token, total, configured));
    const bool usable = configured && total.value().size() == room.size();
    bytes = usable ? static_cast<int32_t>(ByteReader(room).u32be()) : kDefaultTotalMemory;
    return kOk;
  });
}

Status osr_getFreeMemory(TOKEN_CONTEXT& token, int32_t& bytes) {
  return TraceScope(kConfigModule).run([&] {
    bytes = kUnknownMemory;
    uint32_t free = 0;
    TRY(readFreeBytes(token, free));
    bytes = static_cast<int32_t>(free);
    return kOk;
  });
}

Status osr_getFreeMemoryOrTotal(TOKEN_CONTEXT& token, int32_t& bytes) {
  TRY(osr_getFreeMemory(token, bytes));
  return bytes == kUnknownMemory ? osr_getTotalMemory(token, bytes) : kOk;
}

Status osr_checkFreeMemory(TOKEN_CONTEXT& token, size_t needed) {
  if (!token.osr.hasMemoryBug) return kOk;
  int32_t bytes = 0;
  TRY(osr_getFreeMemoryOrTotal(token, bytes));
  return std::cmp_less(bytes, needed) ? kErrCardFull : kOk;
}

}  // namespace vornik
