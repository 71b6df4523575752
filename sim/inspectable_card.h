// What a test may ask of a card of either kind, behind the library's back.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "sim/card.h"

namespace sim {

// Roles go by their PIN identifiers, 1 to 7.
using Role = int;
inline constexpr Role kUser = 1;
inline constexpr Role kAdmin = 2;
inline constexpr Role kSigner = 3;     // on Common Criteria cards
inline constexpr Role kPukHolder = 4;  // on Common Criteria cards
inline constexpr Role kLastRole = 7;

class InspectableCard : public Card {
 public:
  // The 16 bytes that the factory wrote into "cardid".
  virtual Bytes cardId() const = 0;

  virtual bool isLoggedIn(Role role) const = 0;
  virtual int triesLeft(Role role) const = 0;
  // The role's PIN, or the administrator's key.
  virtual Bytes secret(Role role) const = 0;

  // The file as the card stores it, or none. The root directory has the empty name.
  virtual std::optional<Bytes> namedFile(std::string_view directory, std::string_view name) const = 0;
  virtual size_t freeMemory() const = 0;
};

}  // namespace sim
