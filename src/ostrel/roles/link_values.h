// The two values that a link makes from one secret.
#pragma once

#include "ostrel/roles/admin_key.h"
#include "ostrel/roles/links.h"
#include "ostrel/roles/policy_record.h"

namespace vornik {

using LinkValue = SecretBytes<kAdminKeySize>;

struct LinkValues {
  LinkValue source;
  LinkValue target;

  LinkValue& of(const PIN_LINK_REC& link, ROLES role) { return role == link.sourceRole ? source : target; }
};

// A new link between the two roles, in no state yet, with the derivations that suit `pin`. CKR_ARGUMENTS_BAD when the
// roles are the same.
Status osr_pinLinkSelectDerivation(ROLES sourceRole, ROLES targetRole, ByteView pin, PIN_LINK_REC& rec);

// Both values of `rec`. Unless it is the `current` one, a record that needs a salt is given a new one. A derivation
// that does not suit its role gives CKR_ARGUMENTS_BAD, and a PIN that is too long CKR_BUFFER_TOO_SMALL.
Status osr_pinLinkDerive(TOKEN_CONTEXT& token, PIN_LINK_REC& rec, bool current, ByteView pin, LinkValues& values);

// With the link that the card has for the role. CKR_PIN_INCORRECT when it has none.
Status osr_pinLinkDeriveCurrentRole(TOKEN_CONTEXT& token, ROLES role, ByteView pin, LinkValues& values);
Status osr_pinLinkDeriveAdmin(TOKEN_CONTEXT& token, ByteView pin, AdminKey& key);

// kErrInvalidData when the policy could refuse a value of that derivation.
Status pinLinkCheckPPDerivation(PinDerivation derivation, const PIN_POLICY& policy);

}  // namespace vornik
