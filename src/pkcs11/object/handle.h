// Handle values for objects: 28 bits, and unique in the process. Any thread may call.
#pragma once

#include "tool/base/list.h"

namespace vornik {

// It only reserves its value: an object is found through its token's list.
struct PkcsHandle : LIST_NODE {
  uint32_t handle = 0;
};

// 0 without memory.
uint32_t pkcsHandleNew();
// Null for a value that is not in use.
PkcsHandle* pkcsHandleFind(uint32_t handle);
void pkcsHandleFree(uint32_t handle);

}  // namespace vornik
