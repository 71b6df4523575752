// Searches memory and files for pieces of secrets. A secret may be named after the bytes that could hold it were seen.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/common/ec.h"
#include "sim/common/rsa.h"

namespace support {

class SecretSearch {
 public:
  // So many bytes in a row give a secret away, from whichever part of it they come.
  static constexpr size_t kPieceSize = sizeof(uint64_t);

  // Also sought backwards, in swapped 32-bit words and as UTF-16. It must be random, or it will be found by chance.
  void seek(const std::string& name, sim::ByteView secret);
  void seek(const std::string& name, const sim::RsaKey& key);
  void seek(const std::string& name, const sim::EcKey& key) { seek(name, key.scalar()); }

  // Keeps a copy. Of equal bytes, only the first place is kept.
  void lookAt(const std::string& place, sim::ByteView bytes);

  // A line for each secret in each place, such as "the PIN (backwards) in the stack after call 3".
  std::vector<std::string> findings() const;

 private:
  void seekPieces(const std::string& name, sim::ByteView form);

  std::unordered_map<uint64_t, std::string> names_;      // by piece
  std::unordered_map<std::string, std::string> places_;  // by contents
};

}  // namespace support
