#include "sim/net/session_keys.h"

#include "sim/net/exception.h"

namespace sim::net {
namespace {

constexpr uint8_t kMaxOpenKeys = 8;

bool fits(KeyType type, size_t size) {
  switch (type) {
    case KeyType::kTripleDes: return size == 24;
    case KeyType::kTwoKeyTripleDes: return size == 16;
    case KeyType::kAes: return size == 16 || size == 24 || size == 32;
  }
  return false;
}

}  // namespace

Bytes SessionKey::decipher(ByteView cryptogram) const {
  demand(!cryptogram.empty() && cryptogram.size() % blockSize(cipher) == 0, kCryptographicFailure, "broken block");
  const Bytes padded = decryptCbc(cipher, value, iv, cryptogram);
  return valueOrThrow(removePkcs5Padding(cipher, padded), kCryptographicFailure, "bad padding");
}

uint8_t SessionKeys::open(KeyType type, const Bytes& value) {
  demand(fits(type, value.size()), kBadArgument, "bad key type or length");
  const Cipher cipher = type == KeyType::kAes ? Cipher::kAes : Cipher::kTripleDes;
  for (uint8_t handle = 1; handle <= kMaxOpenKeys; ++handle) {
    if (keys_.try_emplace(handle, SessionKey{cipher, value, Bytes(blockSize(cipher))}).second) return handle;
  }
  throw Exception{kOutOfMemory, "too many session keys"};
}

SessionKey& SessionKeys::at(uint8_t handle) {
  demand(keys_.contains(handle), kBadArgument, "no such session key");
  return keys_.at(handle);
}

void SessionKeys::close(uint8_t handle) { demand(keys_.erase(handle) == 1, kBadArgument, "no such session key"); }

}  // namespace sim::net
