// The layouts of the files in which an MD card describes itself.
#pragma once

#include <array>

#include "pkcs11/token/roles.h"
#include "tool/base/bytes.h"

namespace vornik {

// In bits.
struct KeySizeRange {
  uint16_t minimum = 0;
  uint16_t preferred = 0;
  uint16_t maximum = 0;
  uint16_t increment = 0;
};

struct CARD_PROPS {
  uint32_t freeSpace = 0;
  uint8_t max_containers = 0;
  uint8_t freeContainers = 0;
  KeySizeRange rsa;
  KeySizeRange ec;
  uint8_t readOnly = 0;     // not 0: nothing is created or deleted
  ByteArray<2> trailing{};  // bytes 23 and 24
};

using StoredCardProps = ByteArray<25>;
CARD_PROPS decodeCardProps(const StoredCardProps& stored);
StoredCardProps encodeCardProps(const CARD_PROPS& props);

struct PinPeriod {
  uint16_t days = 0;   // 0 is unlimited
  uint32_t start = 0;  // in seconds since 1970
};

// The arrays go by role index.
struct PROPERTY_FILE {
  std::array<PinPeriod, kMaxRoles> periods{};
  uint8_t contactlessWithoutMa = 0;  // 1: no mutual authentication over the contactless interface
  ByteArray<kMaxRoles> warnPeriods{};
  ByteArray<14> trailing{};
};

using StoredPropertyFile = ByteArray<64>;
PROPERTY_FILE decodePropertyFile(const StoredPropertyFile& stored);
StoredPropertyFile encodePropertyFile(const PROPERTY_FILE& properties);

// The value that the configuration file has for an attribute type. kErrNotFound when it has none before its end or a
// damaged entry; CKR_FUNCTION_FAILED for a file of another version.
Status findConfigValue(ByteView file, uint32_t type, ByteView& value);

}  // namespace vornik
