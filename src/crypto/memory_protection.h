// Windows' enciphering of memory for the current process.
#pragma once

#include <optional>

#include "tool/base/bytes.h"

namespace vornik {

inline constexpr size_t kProtectionBlockSize = 16;

// There is always padding: 1 to 16 bytes, each holding their count.
constexpr size_t protectedSize(size_t plainSize) {
  return (plainSize / kProtectionBlockSize + 1) * kProtectionBlockSize;
}

// Finds the functions of Windows at the first call. False when there are none.
bool memProtectLoad();

// Pads and enciphers the first `plainSize` bytes of `area` in place. Gives the padded size, or nothing on failure.
std::optional<size_t> WinProtectMemory_protect(MutableBytes area, size_t plainSize);
// Deciphers in place. Gives the size without the padding, or nothing on failure.
std::optional<size_t> WinProtectMemory_unprotect(MutableBytes stored);

}  // namespace vornik
