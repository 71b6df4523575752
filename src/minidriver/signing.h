// Signatures in the terms of CARD_SIGNING_INFO.
#pragma once

#include <vornik/cardmod.h>

#include "pkcs11/token/token.h"

namespace vornik {

// The record has been checked as far as version 1 goes, and `data` is its pbData. The signature comes from the
// caller's allocator; with CARD_BUFFER_SIZE_ONLY only its length is set.
Status cmSignDataRsa(PkcsToken& token, CARD_SIGNING_INFO& info, ByteView data);
// r and s. Of a hash that is longer than a coordinate, the start is signed.
Status cmSignDataEcc(PkcsToken& token, CARD_SIGNING_INFO& info, ByteView data);

}  // namespace vornik
