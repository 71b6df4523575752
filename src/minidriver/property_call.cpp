#include "minidriver/property_call.h"

#include "tool/base/table.h"

namespace vornik {
namespace {

constexpr std::wstring_view kSecretProperties[] = {CP_CARD_PIN_CHECK,       CP_CARD_DATA_USER, CP_CARD_DATA_ADMIN,
                                                   CP_CARD_UNBLOCK_FP_SYNC, CP_CARD_SERIALIZE, CP_CARD_DESERIALIZE};

}  // namespace

void traceValue(std::wstring_view name, ByteView value) {
  if (contains(kSecretProperties, name)) {
    kTrace.secret("pbData", value);
  } else {
    kTrace.buf("pbData", value);
  }
}

}  // namespace vornik
