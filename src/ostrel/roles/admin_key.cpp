/*
 * Turns what a person gives as the administrator key into its 24 bytes; the length alone decides
 * the form, so a passphrase of 24 characters is taken as the key itself and not stretched.
 */
#include "ostrel/roles/admin_key.h"

#include "property/credentials.h"
#include "tool/base/hex.h"

namespace vornik {

Status makeAdminKey(ByteView pin, AdminKey& key, const ByteArray<kPbkdf2SaltSize>& salt, uint32_t iterations) {
  if (!isLiteralAdminKey(pin)) return cryptoPbkdf2Sha256(pin, salt, iterations, key);
  if (pin.size() == kAdminKeySize) return copyBytes(pin, key);

  AdminKey decoded;
  size_t count = 0;
  // `key` is written only after all 24 bytes have decoded.
  if (hexDecode(asText(pin), decoded, count) != kOk || count != decoded.size()) return CKR_PIN_INVALID;
  key = decoded;
  return kOk;
}

Status isDefaultAdminKey(ByteView pin, bool& isDefault) {
  Buffer defaultKey;
  TRY(readCredential(kCredentialDefaultAdminKey, kAdminKeySize, defaultKey));
  AdminKey key;
  isDefault = isLiteralAdminKey(pin) && makeAdminKey(pin, key) == kOk && equalInConstantTime(key, defaultKey);
  return kOk;
}

}  // namespace vornik
