// "cmapfile", in which the base provider keeps the names and flags of the containers.
#pragma once

#include <optional>

#include "ostrel/objects/container_records.h"
#include "pkcs11/token/token.h"

namespace vornik {

// One record for each container that the card can hold.
using CONTAINERS_MAP = Vector<CONTAINER_MAP_RECORD>;

// A missing file is an empty map. CKR_DEVICE_MEMORY when an MD card has more records than its maximum, unless
// "SkipContainersValidation" is set.
Status osr_getContainersMap(TOKEN_CONTEXT& token, CONTAINERS_MAP& map);
// For both kinds of card. Creates the file where it is missing.
Status osrmd_setContainersMap(TOKEN_CONTEXT& token, const CONTAINERS_MAP& map);
// A file that exists is left as it is.
Status osr_createContainerMapFile(TOKEN_CONTEXT& token, size_t size);

// Moves `index` to the next container of exactly that name, or to none. The search starts with none.
Status osr_findContainerW(TOKEN_CONTEXT& token, std::wstring_view name, std::optional<size_t>& index);
// The container with a key whose VKCKA_CAPI_KEY_CONTAINER is `name`, or none.
Status osr_findContainerFull(TOKEN_CONTEXT& token, std::string_view name, std::optional<size_t>& index);

// CKR_DEVICE_MEMORY for a card that was personalised with too many map records. No other failure counts.
Status osr_checkProfile(TOKEN_CONTEXT& token);

}  // namespace vornik
