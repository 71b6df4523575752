// Who may do what with a file or a key: compact security attributes, one for each of the card's two interfaces.
#pragma once

#include <cstdint>

#include "sim/card.h"
#include "sim/common/tlv.h"

namespace sim::md {

// A security condition is one byte. Its low four bits say whose login it needs: nobody's, that of role 1 to 7, or one
// of the groups below.
namespace condition {
inline constexpr uint8_t kAlways = 0x00;
inline constexpr uint8_t kAdmin = 0x12;
inline constexpr uint8_t kUserOrAdmin = 0x18;
inline constexpr uint8_t kAnyRole = 0x19;
inline constexpr uint8_t kNever = 0xFF;

inline constexpr uint8_t kLoginBits = 0x0F;
inline constexpr uint8_t kRoleLogin = 0x10;        // to be combined with a role
inline constexpr uint8_t kSecureMessaging = 0x40;  // may be combined with any condition
}  // namespace condition

// The bits of the access-mode byte.
enum class Access : uint8_t {
  kDelete = 0x40,
  kUpdateFile = 0x02,
  kReadFile = 0x01,
  kLoadKey = 0x20,
  kReadPublicKey = 0x10,
  kSign = 0x08,
  kGenerateKey = 0x04,
  kDecipher = 0x02,
};

// Each attribute is the access-mode byte and then a condition for each of its bits from 0x40 down.
struct AccessRules {
  // Refuses attributes that are missing or of the wrong length.
  static AccessRules parse(const TlvList& objects);

  Bytes encode() const;
  uint8_t conditionFor(Access access, bool overContactless) const;

  Bytes contact;
  Bytes contactless;
};

}  // namespace sim::md
