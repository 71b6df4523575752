// The objects of a container: its two keys and their certificates. The token owns them.
#pragma once

#include "pkcs11/object/object.h"
#include "pkcs11/token/token.h"

namespace vornik {

// The private key of the signature half or the exchange half; kScardNoKeyContainer when there is none. `pinId` is
// optional, and receives the PIN that the key needs.
Status cmPkiGetKeyEx(PkcsToken& token, uint8_t index, bool signature, PKCS_OBJECT*& key, PinId* pinId);
inline Status cmPkiGetKey(PkcsToken& token, uint8_t index, bool signature, PKCS_OBJECT*& key) {
  return cmPkiGetKeyEx(token, index, signature, key, nullptr);
}

// The same for signing or decryption: kScardSecurityViolation unless the key's role is, or can be, logged in.
Status cmGetKeyForUse(PkcsToken& token, uint8_t index, bool signature, PKCS_OBJECT*& key);

// A record may name a key that the card no longer has.
constexpr Status missingAsNoKey(Status rv) { return rv == kErrNotFound ? kScardNoKeyContainer : rv; }

// kErrNotFound when there is none.
Status cmPkiGetCert(PkcsToken& token, uint8_t index, bool signature, PKCS_OBJECT*& certificate);

// Deletes the object on the card, and frees it when that succeeds.
Status cmDestroyObject(PKCS_OBJECT& object);
// A key that is not there counts as deleted.
Status cmDeleteContainerKey(PkcsToken& token, uint8_t index, bool signature);

}  // namespace vornik
