// The card's elementary files, which all stand directly under the master file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/card.h"
#include "sim/inspectable_card.h"
#include "sim/md/access_rules.h"

namespace sim::md {

using FileId = uint16_t;

struct File {
  static constexpr size_t kOverhead = 14;

  size_t footprint() const { return contents.size() + kOverhead; }

  Bytes contents;
  AccessRules rules;
};

namespace file {
inline constexpr FileId kCardProperties = 0x0001;
inline constexpr FileId kContainers = 0x0002;
inline constexpr FileId kRoles = 0x0003;
inline constexpr FileId kPinPolicies = 0x0004;
inline constexpr FileId kStaticKeys = 0x0005;
inline constexpr FileId kContactlessMarker = 0x0010;
inline constexpr FileId kSecureMessaging = 0x0011;
inline constexpr FileId kPinValidity = 0x0012;
inline constexpr FileId kPinLinks = 0x0021;
inline constexpr FileId kTouchConfiguration = 0x0022;
inline constexpr FileId kConfiguration = 0x0025;
inline constexpr FileId kFileDirectory = 0x0101;
inline constexpr FileId kDirectoryDirectory = 0x0102;
inline constexpr FileId kCardId = 0x0201;
inline constexpr FileId kCardCache = 0x0202;
inline constexpr FileId kCardApps = 0x0203;
inline constexpr FileId kContainerMap = 0x0204;
inline constexpr FileId kRootCertificates = 0x0205;
inline constexpr FileId kMaster = 0x3F00;
}  // namespace file

// The files name a set of roles by one bit for each.
constexpr uint8_t roleBit(Role role) { return static_cast<uint8_t>(1 << (role - 1)); }

// Where a role's record begins in a file that has one for each role.
constexpr size_t recordOffset(Role role, size_t recordSize) { return static_cast<size_t>(role - 1) * recordSize; }

// A record of file::kRoles.
namespace role_record {
inline constexpr size_t kSize = 13;
inline constexpr size_t kInitialised = 0;
inline constexpr size_t kPinType = 1;
inline constexpr size_t kPurpose = 2;
inline constexpr size_t kOwners = 3;
inline constexpr size_t kFlags = 9;
}  // namespace role_record

enum class PinType : uint8_t { kTyped = 0, kExternal = 1, kChallengeResponse = 2, kNone = 3 };

}  // namespace sim::md
