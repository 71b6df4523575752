// The attributes that the token core works out itself, by class of object. Each of these answers the open nodes of a
// template for obGetAttributeValue or obReadAttributes.
#pragma once

#include "pkcs11/object/object.h"

namespace vornik {

Status obReadCertificate(PKCS_OBJECT& object, ATT_TEMPLATE& attributes);
Status obReadPrivateKey(PKCS_OBJECT& object, ATT_TEMPLATE& attributes);
Status obReadPinPolicy(PKCS_OBJECT& object, ATT_TEMPLATE& attributes);
Status tokenInfoReadAttributes(PKCS_OBJECT& object, ATT_TEMPLATE& attributes);

// The local feature objects, which stand in for those that the card does not have.
Status obReadCapiProxy(PKCS_OBJECT& object, ATT_TEMPLATE& attributes);
void obAnswerPinPolicyFromSettings(const PKCS_OBJECT& object, ATT_TEMPLATE& attributes);

}  // namespace vornik
