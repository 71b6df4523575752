// ASN.1 times, as seconds since 1970 (UTC).
#pragma once

#include <optional>

#include "tool/der/der_reader.h"

namespace vornik {

// Nothing for an element of another type, an impossible date or a fraction of a second.
std::optional<int64_t> derUtcTime(const DER_ITER& element);
std::optional<int64_t> derGeneralizedTime(const DER_ITER& element);
std::optional<int64_t> derTime(const DER_ITER& element);

}  // namespace vornik
