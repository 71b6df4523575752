// What the entries that get and set properties have in common.
#pragma once

#include "minidriver/caller.h"
#include "minidriver/card_call.h"
#include "ostrel/table/property_names.h"
#include "ostrel/table/property_value.h"

namespace vornik {

inline constexpr TraceModule kPropertyModule{"cmProperty"};

// The arguments through which a caller takes a value.
struct CallerOut {
  PBYTE data;
  DWORD size;
  PDWORD length;
};

// Logs "pbData". A value that may hold a PIN, or that takes a login to read, is logged as a secret.
void traceValue(std::wstring_view name, ByteView value);

// Checks the caller's memory and runs `get(PropertyOut)` on it. A length that `get` leaves alone stays the caller's.
template <class Get>
Status cmGetValue(std::wstring_view name, const CallerOut& caller, Get get) {
  MutableBytes buffer;
  TRY(requireWritable(caller.length));
  TRY(callerBuffer(caller.data, caller.size, buffer));
  size_t length = *caller.length;
  const Status rv = get(PropertyOut{buffer, length});
  *caller.length = static_cast<DWORD>(length);
  if (rv == kOk) traceValue(name, atMost(buffer, length));
  return rv;
}

// A record of the interface, as osr_md_copyOut does it.
template <class Record>
Status cmCopyOut(const Record& value, PropertyOut out) {
  return osr_md_copyOut(bytesOf(value), out);
}

}  // namespace vornik
