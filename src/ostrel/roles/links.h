// The PIN links of a card. Only Common Criteria cards have any: the sign role shares the user's PIN, and the PUK comes
// from the administrator key.
#pragma once

#include "ostrel/roles/link_file.h"
#include "ostrel/roles/role_ids.h"

namespace vornik {

// kErrNotFound for a card without the file.
Status osr_pinLinkGetConfig(TOKEN_CONTEXT& token, PIN_LINK_CONFIG& config);
// Such a card has no links.
Status readLinksOrNone(TOKEN_CONTEXT& token, PIN_LINK_CONFIG& config);
// Creates the file where it is missing.
Status osr_pinLinkSetConfig(TOKEN_CONTEXT& token, const PIN_LINK_CONFIG& config);

// These three succeed with a record that does not exist() when there is none, or no file.
Status osr_pinLinkGetTarget(TOKEN_CONTEXT& token, ROLES targetRole, LinkState state, PIN_LINK_REC& rec);
Status osr_pinLinkFindSource(TOKEN_CONTEXT& token, ROLES sourceRole, PIN_LINK_REC& rec);
// The valid link of which the role is either end.
Status osr_pinLinkGetRoleLink(TOKEN_CONTEXT& token, ROLES role, PIN_LINK_REC& rec);
// The same, except that a role of a user's link that isBroken() gets the link that a repair will leave.
Status getIntendedLink(TOKEN_CONTEXT& token, ROLES role, PIN_LINK_REC& rec);

// Makes `rec` the valid link of its target, in place of all its records. CKR_GENERAL_ERROR when the file is full.
Status osr_pinLinkSetTarget(TOKEN_CONTEXT& token, PIN_LINK_REC rec);
Status osr_pinLinkClearTarget(TOKEN_CONTEXT& token, ROLES targetRole);

// The link that the role has when it has one. kErrNoMoreItems for a role that never has.
Status osr_pinLinkGetDerivationTypeScheme(TOKEN_CONTEXT& token, ROLES role, PIN_LINK_REC& rec);

// The last six say in which state an update was interrupted.
enum CcLinkStatus : uint32_t {
  kCcUnlinked = 0,
  kCcLinked = 1,
  kCcUserLinkMissing = 0x54,
  kCcAdminUpdating = 0x12,
  kCcAdminUpdatingOldPuk = 0x02,
  kCcAdminUpdatingNewPuk = 0x32,
  kCcUserUpdating = 0x14,
  kCcUserUpdatingOldPuk = 0x04,
  kCcUserUpdatingNewPuk = 0x34,
};

Status osr_pinLinkGetCCStatus(TOKEN_CONTEXT& token, CcLinkStatus& status);

// CKR_DATA_INVALID when that link needs a repair.
Status osr_pinLinkCheckValidAdmin(TOKEN_CONTEXT& token);
Status osr_pinLinkCheckValidUser(TOKEN_CONTEXT& token);

}  // namespace vornik
