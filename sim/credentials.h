// The secrets that the simulated cards and the library have in common.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sim/card.h"
#include "sim/common/ec.h"
#include "sim/common/rsa.h"

namespace sim {

// What a card holds when it leaves the factory.
inline constexpr std::string_view kFactoryPin = "0000";
inline constexpr std::string_view kFactoryPuk = "518274";
Bytes factoryAdminKey();

// A binary value of the library's settings group "Credentials".
struct Setting {
  std::string name;
  Bytes value;
};

// The two sides of mutual authentication on one curve.
struct ChannelCredentials {
  EcKey issuerKey;  // a genuine card authenticates with this very key
  EcKey hostKey;
  Bytes hostCertificate;  // signed with the issuer key
};

struct Credentials {
  // A fresh set. A card and a library work together only when they were given the same one.
  static Credentials generate();

  // Every setting that has no default.
  std::vector<Setting> settings() const;

  std::map<size_t, ChannelCredentials> channels;  // by the curve's size in bits
  Bytes hostReference;
  RsaKey keyStoreKey;
  Bytes sharedKey;
};

}  // namespace sim
