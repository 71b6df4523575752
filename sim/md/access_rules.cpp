#include "sim/md/access_rules.h"

#include <bit>

#include "sim/common/bytes.h"
#include "sim/common/status.h"

namespace sim::md {
namespace {

constexpr Tag kContactTag = 0x8C;
constexpr Tag kContactlessTag = 0x9C;
constexpr unsigned kModeBits = 0x7F;

size_t conditionCount(unsigned mode) { return static_cast<size_t>(std::popcount(mode & kModeBits)); }

Bytes checkedAttribute(ByteView attribute) {
  require(!attribute.empty() && attribute.size() == 1 + conditionCount(attribute.front()), sw::kWrongData);
  return bytesOf(attribute);
}

}  // namespace

AccessRules AccessRules::parse(const TlvList& objects) {
  return {checkedAttribute(objects.value(kContactTag)), checkedAttribute(objects.value(kContactlessTag))};
}

Bytes AccessRules::encode() const { return join({tlv(kContactTag, contact), tlv(kContactlessTag, contactless)}); }

uint8_t AccessRules::conditionFor(Access access, bool overContactless) const {
  const Bytes& attribute = overContactless ? contactless : contact;
  const unsigned mode = attribute.front();
  const auto bit = static_cast<unsigned>(access);
  if ((mode & bit) == 0) return condition::kNever;
  return attribute.at(conditionCount(mode & ~(bit - 1)));
}

}  // namespace sim::md
