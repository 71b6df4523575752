// The default container: the one whose certificate Windows offers for logon.
#pragma once

#include "ostrel/objects/container_map.h"

namespace vornik {

// The first valid container, other than the default, whose certificate allows smart-card logon; or none.
Status osr_getFirstSCLogonContainer(TOKEN_CONTEXT& token, const CONTAINERS_MAP& map, std::optional<size_t>& index);

// The one that is marked; else the one above; else the first valid one; else none.
Status osr_getDefaultContainer(TOKEN_CONTEXT& token, std::optional<size_t>& index);

// With `scLogon` the container takes the mark from any other. Otherwise a map without a mark gets one, on the container
// that osr_getDefaultContainer names.
Status osr_setDefaultContainer(TOKEN_CONTEXT& token, size_t index, bool scLogon);

}  // namespace vornik
