#include "ostrel/objects/container_records.h"

namespace vornik {
namespace {

// The elements of a .NET card's container. Those of one key come in the order spec, exponent, modulus.
enum NetElement : uint8_t {
  kElementExponent = 1,
  kElementModulus = 2,
  kElementKeySpec = 3,
};

// The length of a modulus is given in these.
constexpr size_t kNetModulusUnit = 16;

constexpr size_t kShortExponentSize = 3;
constexpr size_t kLongExponentSize = 4;

}  // namespace

OSR_CONTAINER_INFO readContainerInfo(ByteReader& in) {
  OSR_CONTAINER_INFO info;
  info.is_used = in.u8() != 0;
  info.role_id = static_cast<ROLES>(in.u8());
  info.signature.is_obkg = (in.u8() & 1) != 0;
  info.exchange.is_obkg = (in.u8() & 1) != 0;
  info.signature.bit_size = in.u16be();
  info.exchange.bit_size = in.u16be();
  info.signature.key_spec = static_cast<KeySpec>(in.u8());
  info.exchange.key_spec = static_cast<KeySpec>(in.u8());
  info.ecdh_logon = in.u8();
  return info;
}

void writeContainerInfo(const OSR_CONTAINER_INFO& info, ByteWriter& out) {
  out.u8(info.is_used).u8(info.role_id);
  out.u8(info.signature.is_obkg).u8(info.exchange.is_obkg);
  out.u16be(info.signature.bit_size).u16be(info.exchange.bit_size);
  out.u8(info.signature.key_spec).u8(info.exchange.key_spec);
  out.u8(info.ecdh_logon);
}

Status parseNetContainer(ByteView answer, NetContainer& container) {
  NetContainer parsed;
  NetContainer::Key* key = &parsed.exchange;
  ByteReader in(answer, CKR_DEVICE_ERROR);
  while (!in.empty()) {
    const uint8_t element = in.u8();
    const size_t length = in.u8();
    if (element == kElementKeySpec) {
      const auto spec = static_cast<KeySpec>(in.u8());
      key = spec == kSpecRsaSignature ? &parsed.signature : &parsed.exchange;
      key->spec = spec;
    } else if (element == kElementExponent) {
      in.skip(length == kLongExponentSize ? kLongExponentSize : kShortExponentSize);
    } else {
      in.require(element == kElementModulus);
      key->modulus = in.bytes(length * kNetModulusUnit);
    }
  }
  TRY(in.status());
  container = parsed;
  return kOk;
}

CONTAINER_MAP_RECORD readContainerMapRecord(ByteReader& in) {
  CONTAINER_MAP_RECORD record;
  for (wchar_t& unit : record.guid) unit = in.u16le();
  record.flags = in.u8();
  record.reserved = in.u8();
  record.signatureBits = in.u16le();
  record.exchangeBits = in.u16le();
  return record;
}

void writeContainerMapRecord(const CONTAINER_MAP_RECORD& record, ByteWriter& out) {
  for (const wchar_t unit : record.guid) out.u16le(static_cast<uint16_t>(unit));
  out.u8(record.flags).u8(record.reserved).u16le(record.signatureBits).u16le(record.exchangeBits);
}

STATIC_KEY_INFO readStaticKeyInfo(ByteReader& in) {
  STATIC_KEY_INFO key;
  key.keySpec = static_cast<KeySpec>(in.u8());
  key.keyId = in.u8();
  key.container = in.u8();
  key.alg = in.u8();
  key.keyUsage = static_cast<KeyUsage>(in.u8());
  key.keySize = in.u16be();
  key.roleId = static_cast<ROLES>(in.u8());
  return key;
}

void writeStaticKeyInfo(const STATIC_KEY_INFO& key, ByteWriter& out) {
  out.u8(key.keySpec).u8(key.keyId).u8(key.container).u8(key.alg).u8(key.keyUsage).u16be(key.keySize).u8(key.roleId);
}

}  // namespace vornik
