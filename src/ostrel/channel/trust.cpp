#include "ostrel/channel/trust.h"

#include "crypto/key_store.h"
#include "property/property.h"
#include "tool/base/module.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

// Unwrapping the list takes an RSA operation for each key, so it is done once for the process, under its lock.
constinit Immortal<SM_KEYS> store;

bool osr_isIssuerKey(const OSR_SHARED_STATE& osr, const EccPoint& cardKey) {
  EccPoint issuerKey;
  return !osr.issuerKeyX.empty() && osr_eccPointEncode(osr.issuerKeyX, osr.issuerKeyY, issuerKey) == kOk &&
         osr_eccPointEqual(issuerKey, cardKey);
}

// A list that is missing or damaged stays empty.
Status loadStore() {
  Buffer value;
  Status rv = vkPropGetBinary(value);
  if (rv == kOk && !value.empty()) rv = sm_conv_buf_to_keys(value, *store);
  return isOutOfMemory(rv) ? rv : kOk;
}

Status osr_isKeyTrusted(const EccPoint& cardKey) {
  const ModuleLockGuard lock;
  if (sm_get_keys_count(*store) == 0) TRY(loadStore());

  for (size_t i = 0; i < sm_get_keys_count(*store); ++i) {
    size_t size = 0;
    TRY(sm_get_key_size(*store, i, size));
    if (size != cardKey.coordinateSize()) continue;
    ByteView x;
    ByteView y;
    TRY(sm_get_key(*store, i, size, x, y));
    if (equalBytes(x, cardKey.x()) && equalBytes(y, cardKey.y())) {
      kTrace.dec("i", i).message("osr_isKeyTrusted - found");
      return kOk;
    }
  }
  return refuse(kErrKeyNotTrusted, "ICC key is not trusted");
}

}  // namespace

Status osr_checkCardKey(const TOKEN_CONTEXT& token, const EccPoint& cardKey) {
  if (vkPropGetIntValue(kPropExplicitSMKeys) == 0 && osr_isIssuerKey(token.osr, cardKey)) return kOk;
  return osr_isKeyTrusted(cardKey);
}

}  // namespace vornik
