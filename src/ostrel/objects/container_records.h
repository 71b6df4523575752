// The records in which a card describes its key containers, and their forms on the card.
#pragma once

#include <string_view>

#include "ostrel/objects/key_spec.h"
#include "pkcs11/token/roles.h"
#include "tool/base/byte_reader.h"
#include "tool/base/byte_writer.h"

namespace vornik {

struct ContainerKey {
  bool is_obkg = false;  // generated on the card
  uint16_t bit_size = 0;
  KeySpec key_spec = kSpecNone;

  bool exists() const { return key_spec != kSpecNone; }
};

struct OSR_CONTAINER_INFO {
  bool is_used = false;
  ROLES role_id = ROLES_NONE;  // as the card has it, so not always a role
  ContainerKey signature;
  ContainerKey exchange;
  uint8_t ecdh_logon = 0;

  ContainerKey& half(KeySpec spec) { return isSignatureSpec(spec) ? signature : exchange; }
  const ContainerKey& half(KeySpec spec) const { return isSignatureSpec(spec) ? signature : exchange; }
};

inline constexpr size_t kContainerInfoSize = 11;
OSR_CONTAINER_INFO readContainerInfo(ByteReader& in);
void writeContainerInfo(const OSR_CONTAINER_INFO& info, ByteWriter& out);

// What the service of a .NET card answers for one container. The moduli are views of that answer.
struct NetContainer {
  struct Key {
    KeySpec spec = kSpecNone;
    ByteView modulus;
  };
  Key signature;
  Key exchange;
};

// CKR_DEVICE_ERROR for an element that is unknown or cut short.
Status parseNetContainer(ByteView answer, NetContainer& container);

// The flags of a record of "cmapfile".
inline constexpr uint8_t kContainerValid = 0x01;
inline constexpr uint8_t kContainerDefault = 0x02;

inline constexpr size_t kMaxContainerName = 39;

struct CONTAINER_MAP_RECORD {
  std::array<wchar_t, kMaxContainerName + 1> guid{};
  uint8_t flags = 0;
  uint8_t reserved = 0;
  uint16_t signatureBits = 0;
  uint16_t exchangeBits = 0;

  std::wstring_view name() const { return {guid.begin(), std::ranges::find(guid, L'\0')}; }
};

inline constexpr size_t kContainerMapRecordSize = 86;
CONTAINER_MAP_RECORD readContainerMapRecord(ByteReader& in);
void writeContainerMapRecord(const CONTAINER_MAP_RECORD& record, ByteWriter& out);

// One of the keys with which a card of the static profile was personalised.
struct STATIC_KEY_INFO {
  KeySpec keySpec = kSpecNone;  // none while the key is free
  uint8_t keyId = 0;
  uint8_t container = 0;
  uint8_t alg = 0;  // 0 for RSA
  KeyUsage keyUsage{};
  uint16_t keySize = 0;
  ROLES roleId = ROLES_NONE;  // as the card has it

  bool isEc() const { return alg != 0; }
};

inline constexpr size_t kStaticKeyInfoSize = 8;
STATIC_KEY_INFO readStaticKeyInfo(ByteReader& in);
void writeStaticKeyInfo(const STATIC_KEY_INFO& key, ByteWriter& out);

}  // namespace vornik
