// The library's settings: named, typed values, whose names are in catalogue.h and are matched without regard to case.
//
// A get looks at the calling thread's override, the process-wide value, the registry and the default, in that order.
// Nothing is kept across entry calls, so a change in the registry holds from the next call on.
#pragma once

#include <cstdint>
#include <optional>

#include "property/catalogue.h"
#include "tool/base/buffer.h"
#include "tool/base/format.h"
#include "tool/base/thread_data.h"

namespace vornik {

enum PROP_TYPE : uint32_t { PROP_TYPE_INT, PROP_TYPE_STR, PROP_TYPE_BINARY };

// The terminator included.
inline constexpr size_t PROP_STRING_MAX = 512;
using PropString = FixedString<PROP_STRING_MAX>;

enum PROP_MODE : uint32_t {
  kPropModeRunTimeOnly = 0x01,  // the registry is never read
  kPropModeNotSettable = 0x02,
  kPropModeNoDefault = 0x04,
  kPropModeNoApplicationKey = 0x08,  // the subkey named after the host is not read
  kPropModeMachineOnly = 0x10,       // neither policies nor the user's keys are read
  kPropModeDisabled = 0x20,
};

// Holds the member that the property's type names.
struct PropValue {
  int32_t number = 0;
  PropString text;
  Buffer bytes;
};

// At process attach: creates the table and defines the catalogue and the credentials. Gives the first failure.
Status prop_Init();
// At unload.
void propFinal();
// At the end of a thread.
void propFreeThreadTable(THREAD_DATA& thread);

// A null group is "GENERAL". The group, and a default that is not a number, must outlive the table. Defining the same
// again is accepted; kErrAlreadyExists when anything differs, kErrInvalidArgument for a bad mode or an overlong text.
Status vkPropDefineInt(const char* group, const char* name, uint32_t mode, int32_t byDefault);
Status vkPropDefineStr(const char* group, const char* name, uint32_t mode, const char* byDefault);
// Defines "SMKeys", which only the machine's key can set, as it decides which cards are trusted.
Status vkPropDefineBinary();

// Fail with kErrNotDefined, kErrWrongType, kErrInvalidArgument (disabled) or kErrNoMemory, or with the registry's
// error when there is neither a value nor a default.
Status vkPropGetInt(const char* name, int32_t& value);
Status vkPropGetStr(const char* name, PropString& value);
// Reads "SMKeys".
Status vkPropGetBinary(Buffer& value);
// 0 when the get fails.
int32_t vkPropGetIntValue(const char* name);
// kOk when "MutualAuthType" has a value other than its default.
Status vkPropCheckNoDefault();
// The getters' common body, which traces nothing. Without a type it takes any, and never gives the default.
Status propGet(const char* name, std::optional<PROP_TYPE> type, PropValue& value);

// While the outermost one lives on a thread, each key of the settings is opened, and each setting looked up in the
// registry, at most once: what the registry answered holds until it ends, so that one entry call sees one state of the
// registry, at the cost of one search for each setting. Overrides and run-time values still come first, and hold at
// once. Without memory it changes nothing.
class PropCallScope {
 public:
  PropCallScope();
  ~PropCallScope();
  PropCallScope(const PropCallScope&) = delete;
  PropCallScope& operator=(const PropCallScope&) = delete;

 private:
  bool opened_ = false;
};

// Fail with kErrNotDefined, kErrWrongType, kErrWrongState (not settable), kErrAccessDenied (a policy has fixed the
// value) or kErrNoMemory. An override lasts until its thread ends; changing one that exists needs no memory.
Status vkPropSetThreadInt(const char* name, int32_t value);
// Sets the process-wide value to 0.
Status vkPropSetInt(const char* name);

}  // namespace vornik
