// The symmetric keys under which a server enciphers its requests. They last until they are closed or the card is reset.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "sim/card.h"
#include "sim/common/cipher.h"

namespace sim::net {

enum class KeyType : uint8_t { kTripleDes = 1, kTwoKeyTripleDes = 2, kAes = 4 };

struct SessionKey {
  Cipher cipher;
  Bytes value;
  Bytes iv;

  // CBC with PKCS#5 padding.
  Bytes decipher(ByteView cryptogram) const;
};

// Refusals are thrown.
class SessionKeys {
 public:
  explicit SessionKeys(Bytes sharedKey) : sharedKey_(std::move(sharedKey)) {}

  // Both give the new key's handle, which is never 0.
  uint8_t open(KeyType type, const Bytes& value);
  uint8_t openShared(KeyType type) { return open(type, sharedKey_); }

  SessionKey& at(uint8_t handle);
  void close(uint8_t handle);
  void reset() { keys_.clear(); }

 private:
  Bytes sharedKey_;
  std::map<uint8_t, SessionKey> keys_;
};

}  // namespace sim::net
