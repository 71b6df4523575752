// The process-wide map from a type name and a handle to an object. It never owns the objects. Any thread may call.
#pragma once

#include <cstdint>

#include "tool/base/status.h"

namespace vornik {

inline constexpr char kHandleTypePkcsHandle[] = "PkcsHandle";
inline constexpr char kHandleTypePkcsThread[] = "PkcsThread";
inline constexpr char kHandleTypePkcsToken[] = "PkcsToken";

// At process attach, and at unload.
void handlesInit();
void handlesFree();

// Null when nothing is registered.
void* handleFind(const char* type, uint32_t handle);

// kErrAlreadyExists and kErrNoMemory leave the registry as it was.
Status handleRegister(const char* type, uint32_t handle, void* object);

void handleUnregister(const char* type, uint32_t handle);

// A value from 255 to 0x7FFFFFFF that is not registered as a kHandleTypePkcsHandle.
uint32_t handleNewPkcs();

}  // namespace vornik
