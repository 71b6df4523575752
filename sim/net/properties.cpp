#include "sim/net/properties.h"

#include <algorithm>
#include <array>
#include <bit>

#include "sim/common/bytes.h"

namespace sim::net {
namespace {

constexpr size_t kSerialSize = 12;  // the end of the card identifier

constexpr uint8_t kImportPlainRsaAndShared = 0x0B;
constexpr uint8_t kAllCiphers = 0x07;
constexpr uint8_t kCbcOnly = 0x01;
constexpr uint8_t kCipherOperation = 1;
constexpr uint8_t kAsymmetricOperation = 2;
constexpr uint32_t kBlockPadding = 0x01;
constexpr uint32_t kPkcs1PssAndOaep = 0x0E;

constexpr uint8_t kEveryoneData = 160;
constexpr uint8_t kUserData = 161;
constexpr uint8_t kAdminData = 162;

constexpr RoleSet kEveryone = 0;

struct Address {
  uint8_t number;
  uint8_t flags;
};

Bytes littleWords(std::initializer_list<size_t> words) {
  Bytes out;
  for (const size_t word : words) append(out, littleEndian(word, sizeof(uint32_t)));
  return out;
}

template <typename Record>
Bytes encodeRecord(const Record& record) {
  return bytesOf(std::bit_cast<std::array<uint8_t, sizeof(Record)>>(record));
}

template <typename Record>
Record decodeRecord(const Bytes& value) {
  std::array<uint8_t, sizeof(Record)> bytes{};
  demand(value.size() == bytes.size(), kBadArgument, "bad record length");
  std::ranges::copy(value, bytes.begin());
  return std::bit_cast<Record>(bytes);
}

// A switch is read as one byte, and written as one byte or as a 32-bit word.
bool switchOf(const Bytes& value) {
  demand(value.size() == 1 || value.size() == sizeof(uint32_t), kBadArgument, "bad switch length");
  return !isAllZero(value);
}

Bytes switchValue(bool on) { return {static_cast<uint8_t>(on)}; }

template <uint8_t... kBytes>
Bytes constant(const Service& /*service*/, Address /*address*/) {
  return {kBytes...};
}

template <bool Storage::*kSwitch>
Bytes getSwitch(const Service& service, Address /*address*/) {
  return switchValue(service.storage.*kSwitch);
}

void setReadOnly(Service& service, Address /*address*/, const Bytes& value) {
  service.storage.readOnly = switchOf(value);
}

// Once the import switches are locked, they stay as they are.
template <bool Storage::*kSwitch>
void setImportSwitch(Service& service, Address /*address*/, const Bytes& value) {
  demand(service.storage.importChangeAllowed, kUnauthorized, "import switches locked");
  service.storage.*kSwitch = switchOf(value);
}

Bytes getFreeSpace(const Service& service, Address /*address*/) {
  const Containers& containers = service.storage.containers;
  return littleWords({service.freeMemory(), containers.count() - containers.used(), containers.count()});
}

template <size_t kSize>
Bytes getCardIdEnd(const Service& service, Address /*address*/) {
  const Bytes id = paddedTo(service.storage.files.file(kCardIdFile).data, kCardIdSize);
  return {id.end() - kSize, id.end()};
}

template <size_t kSize>
void setCardIdEnd(Service& service, Address address, const Bytes& value) {
  demand(value.size() == kSize, kBadArgument, "bad identifier length");
  Bytes id = getCardIdEnd<kCardIdSize>(service, address);
  std::ranges::copy(value, id.end() - kSize);
  service.storage.files.write(kCardIdFile, id, service.roles.loggedIn());
}

Bytes getPaddingSchemes(const Service& /*service*/, Address address) {
  if (address.flags == kCipherOperation) return littleWords({kBlockPadding});
  return littleWords({address.flags == kAsymmetricOperation ? kPkcs1PssAndOaep : 0});
}

Bytes getPinInfo(const Service& service, Address address) {
  return encodeRecord(service.roles.info(roleOf(address.flags)));
}

void setPinInfo(Service& service, Address address, const Bytes& value) {
  service.roles.setInfo(roleOf(address.flags), decodeRecord<PinInfo>(value));
}

Bytes getPinPolicy(const Service& service, Address address) {
  demand(address.flags != kAdminBit, kBadArgument, "a key has no policy");
  return encodeRecord(service.roles.policy(roleOf(address.flags)));
}

// Between the challenge and the response of an unblock the host writes the policy back, before it can be logged in.
// That passes as long as it changes nothing.
void setPinPolicy(Service& service, Address address, const Bytes& value) {
  const bool unchanged = value == getPinPolicy(service, address);
  if (unchanged && service.roles.hasChallenge()) return;
  service.roles.requireAny(kAdminBit);
  service.roles.setPolicy(roleOf(address.flags), decodeRecord<PinPolicy>(value));
}

Bytes getMustChange(const Service& service, Address address) {
  return switchValue(service.roles.mustChange(roleOf(address.flags)));
}

void setMustChange(Service& service, Address address, const Bytes& value) {
  service.roles.setMustChange(roleOf(address.flags), switchOf(value));
}

// Data that the card only keeps. It reads as one zero byte until it is written.
Bytes getHostData(const Service& service, Address address) {
  const auto found = service.storage.hostData.find({address.number, address.flags});
  return found == service.storage.hostData.end() ? Bytes{0} : found->second;
}

void setHostData(Service& service, Address address, const Bytes& value) {
  service.storage.hostData[{address.number, address.flags}] = value;
}

void zapData(Service& service, Address /*address*/, const Bytes& /*value*/) {
  std::erase_if(service.storage.hostData, [](const auto& entry) {
    const uint8_t number = entry.first.first;
    return number == kEveryoneData || number == kUserData || number == kAdminData;
  });
}

struct Property {
  uint8_t number;
  int sinceVersion;
  RoleSet readers;
  Bytes (*get)(const Service&, Address);
  RoleSet writers = kAdminBit;
  void (*set)(Service&, Address, const Bytes&) = nullptr;
};

constexpr auto kProperties = std::to_array<Property>({
    {0, 6, kEveryone, getFreeSpace},
    {3, 6, kEveryone, getSwitch<&Storage::readOnly>, kAdminBit, setReadOnly},
    {5, 6, kEveryone, getCardIdEnd<kCardIdSize>, kAdminBit, setCardIdEnd<kCardIdSize>},
    {6, 6, kEveryone, getCardIdEnd<kSerialSize>, kAdminBit, setCardIdEnd<kSerialSize>},
    {7, 6, kEveryone, getPinInfo, kAdminBit, setPinInfo},
    {14, 7, kEveryone, constant<kImportPlainRsaAndShared>},
    {15, 7, kEveryone, constant<kAllCiphers>},
    {16, 7, kEveryone, getPaddingSchemes},
    {17, 7, kEveryone, constant<kCbcOnly>},
    {128, 7, kEveryone, getPinPolicy, kEveryone, setPinPolicy},
    {135, 6, kEveryone, getHostData, kAdminBit, setHostData},  // extended PIN information
    {144, 6, kEveryone, getSwitch<&Storage::importAllowed>, kAdminBit, setImportSwitch<&Storage::importAllowed>},
    {145, 6, kEveryone, getSwitch<&Storage::importChangeAllowed>, kAdminBit,
     setImportSwitch<&Storage::importChangeAllowed>},
    {147, 6, kEveryone, constant<0, 0>},  // touch sense
    {kEveryoneData, 6, kEveryone, getHostData, kEveryone, setHostData},
    {kUserData, 6, kUserBit, getHostData, kUserBit, setHostData},
    {kAdminData, 6, kAdminBit, getHostData, kAdminBit, setHostData},
    {247, 6, kEveryone, constant<0>},  // PKI off
    {248, 6, kEveryone, nullptr, kAdminBit, zapData},
    {249, 6, kEveryone, getHostData, kAdminBit, setHostData},  // fingerprint unblock
    {250, 7, kEveryone, getMustChange, kAdminBit | kUserBit, setMustChange},
    {252, 6, kEveryone, getHostData, kAdminBit, setHostData},  // card cache
    {253, 6, kEveryone, getHostData, kAdminBit, setHostData},  // serialization
    {254, 6, kEveryone, getHostData, kAdminBit, setHostData},  // deserialization
});

const Property& findProperty(const Service& service, uint8_t number) {
  const auto found = std::ranges::find(kProperties, number, &Property::number);
  demand(found != kProperties.end() && found->sinceVersion <= service.model.version.major, kBadArgument,
         "no such property");
  return *found;
}

}  // namespace

Bytes getCardProperty(const Service& service, uint8_t number, uint8_t flags) {
  const Property& property = findProperty(service, number);
  if (property.get == nullptr) throw Exception{kBadArgument, "property cannot be read"};
  if (property.readers != kEveryone) service.roles.requireAny(property.readers);
  return property.get(service, {number, flags});
}

void setCardProperty(Service& service, uint8_t number, uint8_t flags, const Bytes& value) {
  const Property& property = findProperty(service, number);
  if (property.set == nullptr) throw Exception{kBadArgument, "property cannot be written"};
  if (property.writers != kEveryone) service.roles.requireAny(property.writers);
  property.set(service, {number, flags}, value);
}

}  // namespace sim::net
