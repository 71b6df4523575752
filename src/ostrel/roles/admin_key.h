// The forms in which a person gives the administrator key.
#pragma once

#include "crypto/digest.h"
#include "pkcs11/token/roles.h"

namespace vornik {

using AdminKey = SecretArray<kAdminKeySize>;

inline constexpr size_t kAdminKeyTextSize = 2 * kAdminKeySize;

// How a PIN is stretched into a key, unless a link has a salt of its own.
inline constexpr uint16_t kAdminKeyIterations = 10003;
inline constexpr ByteArray<kPbkdf2SaltSize> kAdminKeySalt = {
    0x5d, 0x2e, 0x8c, 0x91, 0x3b, 0x7a, 0x46, 0xf0, 0xe1, 0x9c, 0x2d, 0x85, 0xa7, 0xb3, 0xf6, 0x4e,
    0x08, 0xc1, 0xd9, 0x57, 0xe2, 0xa6, 0xb4, 0x3f, 0x9d, 0x0c, 0x18, 0xe7, 0x5b, 0x2a, 0x6f, 0x93};

// 24 bytes are the key itself, and 48 characters are the key in hexadecimal.
constexpr bool isLiteralAdminKey(ByteView pin) {
  return pin.size() == kAdminKeySize || pin.size() == kAdminKeyTextSize;
}

// Anything else is stretched. CKR_PIN_INVALID for 48 characters that are not 24 bytes in hexadecimal.
Status makeAdminKey(ByteView pin, AdminKey& key, const ByteArray<kPbkdf2SaltSize>& salt = kAdminKeySalt,
                    uint32_t iterations = kAdminKeyIterations);

// Whether `pin` is the factory key, in either literal form.
Status isDefaultAdminKey(ByteView pin, bool& isDefault);

}  // namespace vornik
