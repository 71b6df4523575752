// The administrator's say in which key types may be used, and how small their keys may be.
#pragma once

#include "pkcs11/policy/key_size_info.h"
#include "tool/base/status.h"

namespace vornik {

struct PKCS_OBJECT;
struct PkcsToken;

// Builds the process's rules from "Disable-Crypto" and "Key-Management-Security". Runs under the module lock.
void cryptoPolicyInit();

// The sizes that both the card and the policy allow, for `key` if one is given. CKR_MECHANISM_INVALID for a key type
// that is disabled or not available.
Status cryptoPolicyGetKeySizes(PkcsToken& token, const PKCS_OBJECT* key, uint32_t keyType, KEY_SIZE_INFO& sizes);
Status cryptoPolicyGetTokenKeySizes(PkcsToken& token, uint32_t keyType, KEY_SIZE_INFO& sizes);
// For an RSA key.
Status cryptoPolicyGetObjectKeySizes(const PKCS_OBJECT& key, KEY_SIZE_INFO& sizes);

}  // namespace vornik
