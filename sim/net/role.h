// On the wire a role is one bit of a byte, and a set of roles is their bits together.
#pragma once

#include <cstdint>

#include "sim/inspectable_card.h"
#include "sim/net/exception.h"

namespace sim::net {

using RoleSet = uint8_t;

constexpr RoleSet bitOf(Role role) { return static_cast<RoleSet>(1U << (role - 1)); }

inline constexpr RoleSet kUserBit = bitOf(kUser);
inline constexpr RoleSet kAdminBit = bitOf(kAdmin);

inline Role roleOf(RoleSet bit) {
  for (Role role = kUser; role <= kLastRole; ++role) {
    if (bit == bitOf(role)) return role;
  }
  throw Exception{kBadArgument, "no such role"};
}

}  // namespace sim::net
