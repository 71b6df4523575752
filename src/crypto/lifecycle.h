// The start and the end of host cryptography.
#pragma once

namespace vornik {

// Opens the back ends at the first call; a thread that arrives meanwhile waits. Every primitive calls it by itself.
void cryptoInitOnce();

// Whether CNG is in use. False while the library is attaching: nothing may be loaded under the loader's lock.
bool cryptoUseCng();

// Gives back what Windows and libcrypto hold for us. For the unloading of the library, when no call is under way.
void cryptoFinal();

}  // namespace vornik
