#include "ostrel/keys/key_commands.h"

#include "ostrel/engine/performance.h"
#include "pkcs11/object/constants.h"

namespace vornik {

void reportKeyOperation(TOKEN_CONTEXT& token, uint32_t operation, uint32_t mechanism, size_t bits, int64_t startMs) {
  const uint32_t keyType = mechanism >= CKM_EC_KEY_PAIR_GEN ? CKK_EC : CKK_RSA;
  ignoreStatus(osr_perfReport(token, {operation, mechanism, keyType, static_cast<uint32_t>(bits)}, startMs));
}

}  // namespace vornik
