// Sensitive parameters are enciphered with AES-192 in counter mode, under a key of their trace file that only the
// holder of the configured RSA key can unwrap. This stands on CryptoAPI directly, since host cryptography is traced.
#pragma once

#include <windows.h>

#include <wincrypt.h>

#include "tool/base/bytes.h"
#include "tool/base/unique_handle.h"
#include "tool/trace/trace_config.h"

namespace vornik {

inline constexpr size_t kTraceBlockSize = 16;

struct TraceCipher {
  UniqueHandle<HCRYPTKEY, CryptDestroyKey> aesKey;
  ByteArray<kTraceModulusSize> wrappedKey{};  // most significant byte first
  ByteArray<kTraceBlockSize> counterBase{};
  uint32_t counter = 0;
};

// False, and no key, when no modulus is configured or CryptoAPI fails.
bool trcMakeSessionKey(TraceCipher& cipher);

// Enciphers `plain` into `out`, which is as long, and advances the counter by one for each block begun.
bool trcEncryptParam(TraceCipher& cipher, ByteView plain, MutableBytes out);

}  // namespace vornik
