// Lists the contents of a public cache in the trace.
#pragma once

#include "pkcs11/cache/card_identity.h"

namespace vornik {

// An image that is among the last 50 listed is not listed again.
void cacheDump(ByteView image, const CacheMac& mac);

}  // namespace vornik
