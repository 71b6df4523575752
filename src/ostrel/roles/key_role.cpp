/*
 * Assigns a key to a role by sending the card a data object that holds the key's id and its
 * security attributes.
 */
#include "ostrel/roles/key_role.h"

#include "ostrel/keys/key_commands.h"
#include "ostrel/keys/key_objects.h"
#include "ostrel/roles/pin_commands.h"
#include "ostrel/roles/pin_info.h"
#include "ostrel/roles/role_trace.h"

namespace vornik {

Status osr_setKeyRole(TOKEN_CONTEXT& token, uint8_t keyId, ROLES keyRole) {
  const TraceScope trace(kRolesModule);
  trace.hex("keyId", keyId).hex("keyRole", keyRole);
  return trace.run([&] {
    bool withoutPin = false;
    TRY(osr_isRoleWithoutPin(token, keyRole, withoutPin));
    APDU apdu = putDataCommand(token);
    apduAddTag(apdu, kTagSignatureTemplate);
    apduAddInnerTagByte(apdu, kTagPrivateKeyId, keyId);
    // The PIN check has to come first: ROLES_NONE replaces a role without a PIN, because a key
    // bound to such a role would wait for a login that has no PIN to present.
    TRY(addKeySecAttrs(token, withoutPin ? ROLES_NONE : keyRole, apdu));
    return osr_apduSend(token, kSmCase3, apdu);
  });
}

}  // namespace vornik
