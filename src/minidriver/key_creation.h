// From a caller's request for a new key to the engine's generation or import.
#pragma once

#include <vornik/cardmod.h>

#include "pkcs11/token/token.h"

namespace vornik {

// The arguments of CardCreateContainerEx.
struct ContainerRequest {
  uint8_t index = 0;
  bool import = false;
  DWORD keySpec = 0;              // an imported blob's own kind holds over this
  size_t bits = 0;                // and over this
  const void* keyData = nullptr;  // the caller's blob, not yet checked
  PinId pinId = 0;
};

// Both need the user logged in, and the role that the card gives the key to (kScardSecurityViolation).
// kScardUnsupportedFeature for a size that the card or the policy rules out.
Status cmCreateContainerRsa(PkcsToken& token, const ContainerRequest& request);
Status cmCreateContainerEcc(PkcsToken& token, const ContainerRequest& request);

}  // namespace vornik
