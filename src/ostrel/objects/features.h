// The card's settings as hardware-feature objects: the token object, the CAPI object, and a PIN policy and a PIN
// configuration for each role. An attribute that an object does not have gets CKR_ATTRIBUTE_TYPE_INVALID as its status.
#pragma once

#include "pkcs11/object/template.h"
#include "pkcs11/token/token.h"

namespace vornik {

// On an MD card, the configuration file may overrule any answer.
Status osr_formatReadTokenObjAttr(TOKEN_CONTEXT& token, ATT_NODE& node);
// Padded with blanks.
inline constexpr size_t kTokenLabelSize = 32;
Status osr_getTokenLabel(TOKEN_CONTEXT& token, ATT_NODE& node);

// The CAPI object names the default container. Without one the node stays unanswered, and a name that no container has
// changes nothing. Both fail only when the card, its consent or memory is wanting.
Status osr_formatReadCapiAttr(TOKEN_CONTEXT& token, ATT_NODE& node);
Status osr_formatWriteCapi(TOKEN_CONTEXT& token, ATT_TEMPLATE& attributes);

// A write takes the administrator, and changes nothing unless every node is accepted.
Status osr_formatReadPinPolicy(TOKEN_CONTEXT& token, ROLES role, ATT_NODE& node);
Status osr_formatWritePinPolicy(TOKEN_CONTEXT& token, ROLES role, ATT_TEMPLATE& attributes);
Status osr_formatReadPinConfig(TOKEN_CONTEXT& token, ROLES role, ATT_NODE& node);
Status osr_formatWritePinConfig(TOKEN_CONTEXT& token, ROLES role, ATT_TEMPLATE& attributes);

}  // namespace vornik
