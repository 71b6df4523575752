// The engine's own account of the key containers: which are in use, by which role, and with which keys.
#pragma once

#include "ostrel/objects/container_records.h"
#include "pkcs11/token/token.h"

namespace vornik {

struct CONTAINERS_INFO {
  Vector<OSR_CONTAINER_INFO> containersInfo;  // by container index
  size_t capacity = 0;                        // the card's maximum, which its file need not reach

  size_t count() const { return containersInfo.size(); }
};

// The card's maximum number of containers. CKR_DEVICE_ERROR when it has room for none.
Status containerCapacity(TOKEN_CONTEXT& token, size_t& capacity);

// CKR_DEVICE_ERROR for more records than the card's maximum, unless "SkipContainersValidation" is set.
Status osr_getContainersInfo(TOKEN_CONTEXT& token, CONTAINERS_INFO& containers);
// kErrInvalidArgument for an index behind the last record of an MD card.
Status osr_getContainerInfo(TOKEN_CONTEXT& token, size_t index, OSR_CONTAINER_INFO& info);

// For MD cards only.
Status osr_setContainersInfo(TOKEN_CONTEXT& token, const CONTAINERS_INFO& containers);
// Records `key` in the half that its spec selects; kSpecAny empties both. A .NET card takes the role alone.
Status osr_setContainerInfo(TOKEN_CONTEXT& token, size_t index, bool is_used, ROLES role_id, const ContainerKey& key);

// Adds `delta` to the card's count of free containers.
Status osr_updateContainerCount(TOKEN_CONTEXT& token, int delta);

}  // namespace vornik
