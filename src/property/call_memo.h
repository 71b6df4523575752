// What the registry answered during the entry call in progress on a thread. Only this folder uses it.
#pragma once

#include <optional>

#include "property/property.h"
#include "tool/base/hash_table.h"
#include "tool/base/registry.h"

namespace vornik {

// A key of the settings, or the registry's error for it.
struct SettingsKey {
  RegistryKey key;
  LSTATUS error = ERROR_FILE_NOT_FOUND;
};

// The registry's answer for one setting: kOk and its value, or the search's error. A text is kept as its bytes. A
// search leaves the raw error of its last failed call in the thread's record, and so does the answer.
struct RegistryAnswer {
  Status status = kErrNotFound;
  int32_t number = 0;
  Buffer bytes;
  std::optional<uint32_t> lastError;  // none when the search left the record as it was
};

struct CallMemo {
  HASH_TABLE<SettingsKey> keys;        // by hive and path, as keyNameOf gives them
  HASH_TABLE<RegistryAnswer> answers;  // by the upper-cased name of the setting
};

// The calling thread's while a PropCallScope is open on it, else null.
CallMemo* propCallMemo();

}  // namespace vornik
