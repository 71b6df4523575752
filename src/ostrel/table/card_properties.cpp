// The properties of the card as a whole: its identity, its memory and its state.

#include "ostrel/channel/send.h"
#include "ostrel/engine/card_id.h"
#include "ostrel/engine/configuration.h"
#include "ostrel/files/file_cache.h"
#include "ostrel/net/net_card.h"
#include "ostrel/objects/containers.h"
#include "ostrel/table/file_handlers.h"
#include "ostrel/table/key_handlers.h"
#include "ostrel/table/property_tables.h"
#include "pkcs11/token/last_results.h"

namespace vornik {
namespace {

constexpr uint8_t kNetPropFreeSpace = 0x00;
constexpr uint8_t kNetPropCardId = 0x05;
constexpr uint8_t kNetPropSerialNumber = 0x06;
constexpr uint8_t kNetPropTouchSense = 0x93;

constexpr uint8_t kTouchConfigVersion = 1;

// The flags of CP_CARD_LAST_ERROR.
constexpr uint32_t kOfLastLogin = 1;
constexpr uint32_t kOfLastPinChange = 2;

// On a .NET card, the identifier and the serial number are other views of this file.
void forgetNetCardIdFile(TOKEN_CONTEXT& token) {
  cacheClear(token.publicCache, CacheKey(kCacheFileData, FileName(kCardIdName).c_str()));
}

Status osr_getProperty_CP_CARD_GUID(TOKEN_CONTEXT& token, uint32_t /*flags*/, PropertyOut out) {
  Buffer stored;
  TRY(token.osr.isNet ? osrnet_getCardProperty(token, kNetPropCardId, 0, Caching::kOff, stored)
                      : osr_readCardIdFile(token, stored));
  CardId id;
  copyPadded(stored, id);
  return osr_md_copyOut(id, out);
}

Status osr_setProperty_CP_CARD_GUID(TOKEN_CONTEXT& token, uint32_t /*flags*/, ByteView data) {
  CardId id;
  TRY(readValue(data, id));
  if (!token.osr.isNet) return osr_md_writeFile(token, kRootDir, kCardIdName, id);
  forgetNetCardIdFile(token);
  return osrnet_setCardProperty(token, kNetPropCardId, 0, id);
}

Status osr_getProperty_CP_CARD_SERIAL_NO(TOKEN_CONTEXT& token, uint32_t /*flags*/, PropertyOut out) {
  SerialNumber serial{};
  if (token.osr.isNet) {
    forgetNetCardIdFile(token);
    TRY(osrnet_getCardProperty(token, kNetPropSerialNumber, 0, Caching::kOff, serial));
  } else {
    Buffer id;
    TRY(osr_readCardIdFile(token, id));
    if (id.size() == sizeof(CardId)) copyPadded(id.view().last(serial.size()), serial);
  }
  return osr_md_copyOut(serial, out);
}

Status osr_setProperty_CP_SERIAL_NO(TOKEN_CONTEXT& token, uint32_t /*flags*/, ByteView data) {
  if (!token.osr.isNet) return kScardUnsupportedFeature;
  SerialNumber serial;
  TRY(readValue(data, serial));
  forgetNetCardIdFile(token);
  return osrnet_setCardProperty(token, kNetPropSerialNumber, 0, serial);
}

Status getCardVersion(TOKEN_CONTEXT& token, uint32_t /*flags*/, PropertyOut out) {
  return osr_md_copyOut(bytesOf(token.osr.version), out);
}

Status getNetFreeSpace(TOKEN_CONTEXT& token, FreeSpace& space) {
  Buffer words;
  TRY(osrnet_getCardProperty(token, kNetPropFreeSpace, 0, Caching::kOff, words));
  ByteReader in(words);
  space = {.bytesAvailable = in.u32le(), .containersAvailable = in.u32le(), .maxContainers = in.u32le()};
  return in.status();
}

Status osr_getProperty_CP_CARD_FREE_SPACE(TOKEN_CONTEXT& token, uint32_t /*flags*/, PropertyOut out) {
  FreeSpace space;
  TRY(token.osr.isNet ? getNetFreeSpace(token, space) : osr_md_getFreeSpace(token, space));
  const CARD_FREE_SPACE_INFO info = {CARD_FREE_SPACE_INFO_CURRENT_VERSION, space.bytesAvailable,
                                     space.containersAvailable, space.maxContainers};
  return osr_md_copyOut(bytesOf(info), out);
}

Status osr_forceGarbageCollection(TOKEN_CONTEXT& token) {
  return token.osr.isNet ? osrnet_forceGarbageCollection(token) : kOk;
}

Status getFreeMemory(TOKEN_CONTEXT& token, uint32_t /*flags*/, PropertyOut out) {
  int32_t bytes = 0;
  TRY(osr_forceGarbageCollection(token));
  TRY(token.engine->getFreeMemory(token, bytes));
  return osr_md_copyOut(bytesOf(bytes), out);
}

Status osr_getProperty_CP_CARD_READ_ONLY(TOKEN_CONTEXT& token, uint32_t /*flags*/, PropertyOut out) {
  CARD_PROPS props;
  TRY(osr_readCardProps(token, props));
  return copyOutDword(props.readOnly, out);
}

Status osr_setProperty_CP_CARD_READ_ONLY(TOKEN_CONTEXT& token, uint32_t /*flags*/, ByteView data) {
  DWORD value = 0;
  TRY(readValue(data, value));
  const uint8_t readOnly = value != 0 ? 1 : 0;
  if (token.osr.isNet) return osrnet_setCardProperty(token, kNetPropReadOnly, 0, bytesOf(readOnly));

  CARD_PROPS props;
  TRY(osr_readCardProps(token, props));
  props.readOnly = readOnly;
  return osr_writeCardProps(token, props);
}

Status osr_getProperty_CP_CARD_PKI_OFF(TOKEN_CONTEXT& /*token*/, uint32_t /*flags*/, PropertyOut out) {
  return osr_md_copyOut(ByteArray<1>{FALSE}, out);
}

// Switching a .NET card's PKI off is making it read-only.
Status osr_setProperty_CP_CARD_PKI_OFF(TOKEN_CONTEXT& token, uint32_t flags, ByteView data) {
  return token.osr.isNet ? osr_setProperty_CP_CARD_READ_ONLY(token, flags, data) : kScardInvalidParameter;
}

Status readTouchFeature(TOKEN_CONTEXT& token, Buffer& feature) {
  if (token.osr.isNet) return osrnet_getCardProperty(token, kNetPropTouchSense, 0, Caching::kOff, feature);
  KeyContainerConfig config{};
  if (!token.osr.isVirtual) {
    TRY(osr_allowRefusal(token, allowStatus(kErrNotFound, osr_getKeyContainerConfig(token, config))));
    if (config.front() != kTouchConfigVersion) return kScardUnsupportedFeature;
  }
  return feature.assign(ByteView(config).subspan(1));
}

Status osr_getProperty_CP_CARD_TS_FEATURE(TOKEN_CONTEXT& token, uint32_t /*flags*/, PropertyOut out) {
  Buffer feature;
  TRY(readTouchFeature(token, feature));
  return copyOutPadded(feature, out);
}

// Whether each of a container's two keys was generated on the card.
Status osr_getProperty_CCP_CONTAINER_OBKG(TOKEN_CONTEXT& token, uint32_t index, PropertyOut out) {
  size_t capacity = 0;
  TRY(containerCapacity(token, capacity));
  if (index >= capacity) return kScardInvalidParameter;
  OSR_CONTAINER_INFO container;
  TRY(osr_getContainerInfo(token, index, container));
  const BOOL generated[] = {container.exchange.is_obkg, container.signature.is_obkg};
  return osr_md_copyOut(bytesOf(generated), out);
}

uint32_t lastError(uint32_t which) {
  if (which == kOfLastLogin) return dwLastLoginError;
  if (which != kOfLastPinChange) return dwLastError;
  // A new PIN that the policy refuses comes back as a bad parameter.
  uint32_t badParameter = kScardInvalidParameter;
  dwLastChangePinError.compare_exchange_strong(badParameter, kScardInvalidChv);
  return dwLastChangePinError;
}

// Never fails: a buffer that is too small is left as it is.
Status osr_getProperty_CP_CARD_LAST_ERROR(TOKEN_CONTEXT& /*token*/, uint32_t flags, PropertyOut out) {
  const uint32_t error = lastError(flags);
  return out.buffer.data() && out.buffer.size() < sizeof(error) ? kOk : copyOutDword(error, out);
}

constexpr CardProperty kTable[] = {
    {CP_CARD_GUID, osr_getProperty_CP_CARD_GUID, osr_setProperty_CP_CARD_GUID},
    {CP_CARD_SERIAL_NO, osr_getProperty_CP_CARD_SERIAL_NO, osr_setProperty_CP_SERIAL_NO},
    {CP_CARD_VERSION, getCardVersion, nullptr},
    {CP_CARD_FREE_SPACE, osr_getProperty_CP_CARD_FREE_SPACE, nullptr},
    {CP_CARD_FREE_MEMORY, getFreeMemory, nullptr},
    {CP_CARD_READ_ONLY, osr_getProperty_CP_CARD_READ_ONLY, osr_setProperty_CP_CARD_READ_ONLY},
    {CP_CARD_PKI_OFF, osr_getProperty_CP_CARD_PKI_OFF, osr_setProperty_CP_CARD_PKI_OFF},
    {CP_CARD_TS_FEATURE, osr_getProperty_CP_CARD_TS_FEATURE, nullptr},
    {CCP_CONTAINER_OBKG, osr_getProperty_CCP_CONTAINER_OBKG, nullptr},
    {CP_CARD_LAST_ERROR, osr_getProperty_CP_CARD_LAST_ERROR, nullptr},
};

}  // namespace

constinit const PropertyTable kCardProperties = kTable;

}  // namespace vornik
