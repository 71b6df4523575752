// Settings in the registry: one value from one place. property.cpp decides the order of the places.
#pragma once

#include "property/property.h"

namespace vornik {

enum PROP_TARGET {
  PROP_TARGET_CURRENT_USER,
  PROP_TARGET_LOCAL_MACHINE,
  PROP_TARGET_POLICIES_CURRENT_USER,
  PROP_TARGET_POLICIES_LOCAL_MACHINE,
};

enum class PropRoot { kCurrent, kLegacy };

struct PropLocation {
  PROP_TARGET target;
  const char* group;
  bool withApplicationKey = false;  // the group's subkey that is named after the host executable comes first
};

// Fills the member of `value` that `type` names, trying each key under the current root and then the legacy one. Fails
// as the last attempt did: with kErrNotFound, kErrWrongType, kErrBufferTooSmall (a text that is too long),
// kErrNoMemory or another of the registry's errors.
Status propRegRead(const PropLocation& location, const char* name, PROP_TYPE type, PropValue& value);

// Reads the group's own key under one root.
Status propRegReadValue(PropRoot root, const PropLocation& location, const char* name, PROP_TYPE type,
                        PropValue& value);

// Whether a read settles a search. A value that cannot be used is passed over like a missing one, but a lack of
// memory must not pass for that: a policy would be skipped.
constexpr bool endsSearch(Status status) { return status == kOk || status == kErrNoMemory; }

}  // namespace vornik
