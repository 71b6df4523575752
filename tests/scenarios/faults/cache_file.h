// A cache file, taken apart. The key of its MAC is no secret: the card's marker and serial number.
#pragma once

#include <openssl/hmac.h>

#include <vector>

#include "sim/common/bytes.h"
#include "sim/common/hash.h"

namespace support {

class CacheFile {
 public:
  struct Record {
    sim::Bytes name;
    sim::Bytes value;
  };

  CacheFile(sim::ByteView file, sim::Bytes key) : key_(std::move(key)) {
    sim::Cursor in(file);
    version_ = sim::bytesOf(in.take(kWordSize));
    in.take(sim::digestSize(sim::Hash::kSha1));
    while (!in.empty()) {
      const size_t nameSize = sim::fromLittleEndian(in.take(kWordSize));
      const size_t valueSize = sim::fromLittleEndian(in.take(kWordSize));
      records.push_back({sim::bytesOf(in.take(nameSize)), sim::bytesOf(in.take(valueSize))});
    }
  }

  sim::Bytes image() const {
    sim::Bytes image;
    for (const auto& [name, value] : records) {
      sim::append(image, sim::join({sim::littleEndian(name.size(), kWordSize),
                                    sim::littleEndian(value.size(), kWordSize), name, value}));
    }
    return image;
  }

  sim::Bytes sealed(sim::ByteView image) const {
    const sim::Bytes message = sim::join({sim::Bytes{kMacPrefix}, image});
    sim::Bytes mac(sim::digestSize(sim::Hash::kSha1));
    HMAC(EVP_sha1(), key_.data(), static_cast<int>(key_.size()), message.data(), message.size(), mac.data(), nullptr);
    return sim::join({version_, mac, image});
  }

  std::vector<Record> records;

 private:
  static constexpr size_t kWordSize = 4;
  static constexpr uint8_t kMacPrefix = 0x02;

  sim::Bytes version_;
  sim::Bytes key_;
};

}  // namespace support
