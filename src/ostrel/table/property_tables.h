// The card's properties, as one table of handlers for each subject. Every handler serves both kinds of card.
#pragma once

#include <span>
#include <string_view>

#include "ostrel/table/property_names.h"
#include "ostrel/table/property_value.h"
#include "pkcs11/token/token.h"

namespace vornik {

// Either handler may be missing. `flags` is the caller's dwFlags.
struct CardProperty {
  std::wstring_view name;
  Status (*get)(TOKEN_CONTEXT& token, uint32_t flags, PropertyOut out);
  Status (*set)(TOKEN_CONTEXT& token, uint32_t flags, ByteView data);
};
using PropertyTable = std::span<const CardProperty>;

// The card's identity, memory and state.
extern const PropertyTable kCardProperties;
// A role's kind of PIN and its state. The flags are a PIN id, here and in the next.
extern const PropertyTable kPinProperties;
// The rules for a role's PIN.
extern const PropertyTable kPolicyProperties;
// How keys may come onto the card.
extern const PropertyTable kImportProperties;
// What a .NET card's service keeps without our looking into it.
extern const PropertyTable kServiceProperties;

}  // namespace vornik
