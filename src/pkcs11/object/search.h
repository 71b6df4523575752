// Finding a token's objects by their attributes.
#pragma once

#include "pkcs11/object/object.h"

namespace vornik {

// Appends the handles of the matching objects to `found`, in the engine's order; obFindByHandle gives the objects.
// Private objects need a login, unless the class is VKCKO_CONTAINER_KEY (which becomes CKO_PRIVATE_KEY in `search`).
// An object that cannot be read is skipped, but a lost card ends the search.
Status obFind(PkcsToken& token, ATT_TEMPLATE& search, ValueList& found);

// The first feature object of that type; null when there is none, or the search fails.
PKCS_OBJECT* findPkcsFeatureObject(PkcsToken& token, uint32_t featureType);

}  // namespace vornik
