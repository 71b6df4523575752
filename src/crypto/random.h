// Random bytes, and wiping.
#pragma once

#include "tool/base/bytes.h"

namespace vornik {

// Installs the default generator as the random source. Runs at process attach.
void cryptoRandomInit();

// Fills `out` from the random source. kErrInvalidArgument when it is empty, CKR_FUNCTION_FAILED when Windows fails.
Status cryptoRandom(MutableBytes out);

// The default generator. A `seed` is accepted and ignored; without one it fills `out`.
Status cryptoDefaultRandom(uint32_t& state, ByteView seed, MutableBytes out);

// Windows' generator: CNG's when it is open, else CryptoAPI's.
Status cryptoGenRandom(MutableBytes out);

// For bytes that no self-wiping owner holds.
inline void cryptoWipe(MutableBytes bytes) { memSecureZero(bytes.data(), bytes.size()); }

}  // namespace vornik
