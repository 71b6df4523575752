// What the caller is told about keys: the public keys of a container, and the sizes that a new key may have.
#pragma once

#include <vornik/cardmod.h>

#include "pkcs11/token/token.h"

namespace vornik {

// Fills the four key fields of `info` with blobs from the caller's allocator, and clears them on failure.
// kScardNoKeyContainer when the container has neither key.
Status cmGetContainerKeys(PkcsToken& token, uint8_t index, CONTAINER_INFO& info);

// Fills all of `sizes` but its version. kScardUnsupportedFeature for a curve that the card or the policy rules out.
Status cmQueryKeySizes(PkcsToken& token, DWORD keySpec, CARD_KEY_SIZES& sizes);

}  // namespace vornik
