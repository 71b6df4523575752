// The part of the stack that functions have used and left.
#pragma once

namespace vornik {

// Zeroes the stack below the caller's frame. Our own secrets wipe themselves, but not the copies that the compiler,
// the system's digests and ciphers or libcrypto make of them. It never makes the stack grow.
void wipeUsedStack();

}  // namespace vornik
