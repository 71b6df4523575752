// The methods about the card as a whole: version, memory and properties.
#include "sim/net/methods.h"
#include "sim/net/properties.h"

namespace sim::net {
namespace {

Result getVersion(Service& service, const Arguments& /*arguments*/) {
  const Version& version = service.model.version;
  return std::to_string(version.major) + '.' + std::to_string(version.minor) + '.' + std::to_string(version.build) +
         ".0";
}

Result getFreeMemory(Service& service, const Arguments& /*arguments*/) {
  return static_cast<int32_t>(service.freeMemory());
}

Result queryFreeSpace(Service& service, const Arguments& /*arguments*/) {
  const Containers& containers = service.storage.containers;
  return integers({containers.used(), containers.count(), service.freeMemory()});
}

// Memory comes back as soon as it is released, so there is never anything to collect.
Result forceGarbageCollection(Service& /*service*/, const Arguments& /*arguments*/) { return {}; }

Result getProperty(Service& service, const Arguments& arguments) {
  return getCardProperty(service, arguments.byte(0), arguments.byte(1));
}

Result setProperty(Service& service, const Arguments& arguments) {
  setCardProperty(service, arguments.byte(0), arguments.byte(2), arguments.bytes(1));
  return {};
}

}  // namespace

std::vector<Method> cardMethods() {
  using enum Type;
  return {
      {0xDEEC, "getVersion", getVersion},
      {0x1DB4, "getFreeMemory", getFreeMemory},
      {0x00E5, "queryFreeSpace", queryFreeSpace},
      {0x3D38, "forceGarbageCollection", forceGarbageCollection},
      {0x8187, "getCardProperty", getProperty, {kByte, kByte}},
      {0xB0E4, "setCardProperty", setProperty, {kByte, kArray, kByte}},
  };
}

}  // namespace sim::net
