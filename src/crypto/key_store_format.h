// The layout of the "SMKeys" setting: the card keys that an administrator trusts for secure messaging.
#pragma once

#include "crypto/cipher.h"
#include "crypto/rsa_padding.h"
#include "tool/base/vector.h"

namespace vornik {

inline constexpr uint16_t kSmKeysVersion = 1;
inline constexpr size_t kMaxSmKeyData = 256;

// A public point, X then Y. While it is enciphered, that is under AES-CCM with a key wrapped by RSA-OAEP.
struct SmKeyFields {
  bool enciphered;
  ByteArray<kOaepBlockSize> wrappedKey;
  ByteArray<kCcmNonceSize> nonce;
  InlineBytes<kMaxSmKeyData> data;

  size_t coordinateSize() const { return (data.size() - (enciphered ? kCcmTagSize : 0)) / 2; }
};
using SM_KEY_ENTRY = Wiped<SmKeyFields>;

struct SM_KEYS {
  uint16_t version = kSmKeysVersion;
  Vector<SM_KEY_ENTRY> entries;
};

// Takes a value apart without unwrapping anything. kErrInvalidData when it is malformed, CKR_HOST_MEMORY.
Status sm_parse_keys(ByteView value, SM_KEYS& store);

}  // namespace vornik
