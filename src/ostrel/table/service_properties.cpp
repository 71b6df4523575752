// The properties that only a .NET card has. Their bytes pass between the caller and the card's service unread.

#include "ostrel/net/net_card.h"
#include "ostrel/table/property_tables.h"

namespace vornik {
namespace {

constexpr uint8_t kNetPropDataEveryone = 0xA0;
constexpr uint8_t kNetPropDataUser = 0xA1;
constexpr uint8_t kNetPropDataAdmin = 0xA2;
constexpr uint8_t kNetPropZapData = 0xF8;
constexpr uint8_t kNetPropUnblockFpSync = 0xF9;
constexpr uint8_t kNetPropCache = 0xFC;
constexpr uint8_t kNetPropSerialize = 0xFD;
constexpr uint8_t kNetPropDeserialize = 0xFE;

template <uint8_t kProperty>
Status getBytes(TOKEN_CONTEXT& token, uint32_t flags, PropertyOut out) {
  if (!token.osr.isNet) return kScardInvalidParameter;
  Buffer value;
  TRY(osrnet_getCardProperty(token, kProperty, static_cast<uint8_t>(flags), Caching::kOff, value));
  return copyOutPadded(value, out);
}

// Uncached, as some of these take a login to read.
template <uint8_t kProperty>
Status setBytes(TOKEN_CONTEXT& token, uint32_t flags, ByteView data) {
  if (!token.osr.isNet) return kScardInvalidParameter;
  return osrnet_setCardProperty(token, kProperty, static_cast<uint8_t>(flags), data, Caching::kOff);
}

// These take no flags, and setting one is a command, whatever the data.
template <uint8_t kProperty>
Status getState(TOKEN_CONTEXT& token, uint32_t /*flags*/, PropertyOut out) {
  return getBytes<kProperty>(token, 0, out);
}

template <uint8_t kProperty>
Status trigger(TOKEN_CONTEXT& token, uint32_t /*flags*/, ByteView /*data*/) {
  return token.osr.isNet ? setBytes<kProperty>(token, 0, ByteArray<1>{0}) : kScardUnsupportedFeature;
}

constexpr auto osr_getProperty_CP_CARD_DATA_EVERYONE = getBytes<kNetPropDataEveryone>;
constexpr auto osr_setProperty_CP_CARD_DATA_EVERYONE = setBytes<kNetPropDataEveryone>;
constexpr auto osr_getProperty_CP_CARD_DATA_USER = getBytes<kNetPropDataUser>;
constexpr auto osr_setProperty_CP_CARD_DATA_USER = setBytes<kNetPropDataUser>;
constexpr auto osr_getProperty_CP_CARD_DATA_ADMIN = getBytes<kNetPropDataAdmin>;
constexpr auto osr_setProperty_CP_CARD_DATA_ADMIN = setBytes<kNetPropDataAdmin>;
constexpr auto osr_getProperty_CP_CARD_UNBLOCK_FP_SYNC = getBytes<kNetPropUnblockFpSync>;
constexpr auto osr_setProperty_CP_CARD_UNBLOCK_FP_SYNC = setBytes<kNetPropUnblockFpSync>;
constexpr auto osr_getProperty_CP_CARD_CACHE = getBytes<kNetPropCache>;
constexpr auto osr_setProperty_CP_CARD_CACHE = setBytes<kNetPropCache>;
constexpr auto osr_getProperty_CP_CARD_SERIALIZE = getState<kNetPropSerialize>;
constexpr auto osr_setProperty_CP_CARD_SERIALIZE = trigger<kNetPropSerialize>;
constexpr auto osr_getProperty_CP_CARD_DESERIALIZE = getState<kNetPropDeserialize>;
constexpr auto osr_setProperty_CP_CARD_DESERIALIZE = trigger<kNetPropDeserialize>;

// The caches go even after a failure, since the card may have begun to erase.
Status osr_setProperty_CP_CARD_ZAP_DATA(TOKEN_CONTEXT& token, uint32_t flags, ByteView data) {
  if (!token.osr.isNet) return kScardUnsupportedFeature;
  ignoreStatus(vkCacheUpdate(token.publicCache));
  const Status rv = setBytes<kNetPropZapData>(token, flags, data);
  vkCacheFree(token.publicCache);
  vkCacheFree(token.privateCache);
  return rv;
}

constexpr CardProperty kTable[] = {
    {CP_CARD_DATA_EVERYONE, osr_getProperty_CP_CARD_DATA_EVERYONE, osr_setProperty_CP_CARD_DATA_EVERYONE},
    {CP_CARD_DATA_USER, osr_getProperty_CP_CARD_DATA_USER, osr_setProperty_CP_CARD_DATA_USER},
    {CP_CARD_DATA_ADMIN, osr_getProperty_CP_CARD_DATA_ADMIN, osr_setProperty_CP_CARD_DATA_ADMIN},
    {CP_CARD_UNBLOCK_FP_SYNC, osr_getProperty_CP_CARD_UNBLOCK_FP_SYNC, osr_setProperty_CP_CARD_UNBLOCK_FP_SYNC},
    {CP_CARD_CACHE, osr_getProperty_CP_CARD_CACHE, osr_setProperty_CP_CARD_CACHE},
    {CP_CARD_SERIALIZE, osr_getProperty_CP_CARD_SERIALIZE, osr_setProperty_CP_CARD_SERIALIZE},
    {CP_CARD_DESERIALIZE, osr_getProperty_CP_CARD_DESERIALIZE, osr_setProperty_CP_CARD_DESERIALIZE},
    {CP_CARD_ZAP_DATA, nullptr, osr_setProperty_CP_CARD_ZAP_DATA},
};

}  // namespace

constinit const PropertyTable kServiceProperties = kTable;

}  // namespace vornik
