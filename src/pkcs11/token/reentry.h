// The one way from the card engine back up into the call bracket.
#pragma once

#include "tool/base/status.h"

namespace vornik {

struct PkcsToken;

// Brings the token up to date with the card again, after a prompt during which it may have been swapped. The minidriver
// installs it before it makes the first token.
inline Status (*reenterTransaction)(PkcsToken& token) = nullptr;

}  // namespace vornik
