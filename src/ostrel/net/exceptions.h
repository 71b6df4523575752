// The exceptions that a .NET card's service throws, which it names by the hashes of their namespace and their type.
#pragma once

#include <optional>

#include "tool/base/status.h"

namespace vornik {

// The namespace of most exceptions, and of every type of result.
inline constexpr uint32_t kSystemNamespace = 0x00D25D1C;

// Nothing for an exception that we do not know.
std::optional<Status> osrnet_exceptionStatus(uint32_t namespaceHash, uint16_t typeHash);

}  // namespace vornik
