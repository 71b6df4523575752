// BER-TLV data objects with tags of one or two bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/card.h"

namespace sim {

using Tag = uint16_t;

Bytes tlv(Tag tag, ByteView value);
Bytes tlvByte(Tag tag, uint8_t value);

// The data objects that make up a byte string, which must outlive the list. Malformed bytes, and the absence of an
// object that is asked for, refuse the command as having wrong data.
class TlvList {
 public:
  struct Object {
    Tag tag;
    ByteView value;
  };

  explicit TlvList(ByteView bytes);

  const std::vector<Object>& objects() const { return objects_; }

  bool has(Tag tag) const { return find(tag).has_value(); }
  std::optional<ByteView> find(Tag tag) const;

  ByteView value(Tag tag) const;
  ByteView value(Tag tag, size_t size) const;
  uint8_t byte(Tag tag) const { return value(tag, 1).front(); }
  uint16_t word(Tag tag) const;
  TlvList inside(Tag tag) const { return TlvList(value(tag)); }

 private:
  std::vector<Object> objects_;
};

}  // namespace sim
