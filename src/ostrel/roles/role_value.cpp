#include "ostrel/roles/role_value.h"

#include "ostrel/roles/link_values.h"
#include "ostrel/roles/role_trace.h"

namespace vornik {

Status osr_MakeCurrentAdminKeyValue(TOKEN_CONTEXT& token, ByteView pin, AdminKey& key) {
  return TraceScope(kRolesModule).run([&] {
    PIN_LINK_REC link;
    if (!isLiteralAdminKey(pin)) TRY(osr_pinLinkGetRoleLink(token, ROLES_PIN_ADMIN, link));
    return link.exists() ? osr_pinLinkDeriveAdmin(token, pin, key) : makeAdminKey(pin, key);
  });
}

Status osr_deriveCurentRoleKeyValue(TOKEN_CONTEXT& token, ROLES role, ByteView pin, Buffer& value) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role);
  return trace.run([&] {
    if (role == ROLES_PIN_ADMIN) {
      AdminKey key;
      TRY(osr_MakeCurrentAdminKeyValue(token, pin, key));
      return value.assign(key);
    }
    PIN_LINK_REC link;
    TRY(osr_pinLinkGetRoleLink(token, role, link));
    if (!link.exists()) return value.assign(pin);
    LinkValues values;
    TRY(osr_pinLinkDeriveCurrentRole(token, role, pin, values));
    return value.assign(values.of(link, role));
  });
}

}  // namespace vornik
