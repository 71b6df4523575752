// The handles of a card's certificates and keys. With `multiSlot` each role of a static profile shows as a token of its
// own, and only the objects of the role that the search names are listed. CKR_TEMPLATE_INCONSISTENT when that is no
// role.
#pragma once

#include "ostrel/objects/handles.h"
#include "pkcs11/object/template.h"
#include "pkcs11/token/token.h"

namespace vornik {

// Those of "msroots", of the certificate files and of a signing reader, as far as the search asks for them. One that is
// in "msroots" and in a file is listed once, as the file's.
Status osr_formatListCertificates(TOKEN_CONTEXT& token, const ATT_TEMPLATE& search, bool multiSlot, ValueList& found);

// The keys of one class, in the containers that are in use.
Status osr_formatListContainers(TOKEN_CONTEXT& token, const ATT_TEMPLATE& search, OBJ_TYPES objType, bool multiSlot,
                                ValueList& found);

}  // namespace vornik
