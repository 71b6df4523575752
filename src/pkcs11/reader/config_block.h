// The configuration block of a USB token: entries of a tag, a length and a value.
#pragma once

#include "tool/base/bytes.h"

namespace vornik {

inline constexpr size_t kMaxCfgBlockSize = 256;
using CfgBlock = InlineBytes<kMaxCfgBlockSize>;

inline constexpr uint8_t kCfgWholeBlock = 0;
inline constexpr uint8_t kCfgHwVersion = 3;

// The value of the first entry with that tag; empty when there is none, or it runs past the end.
ByteView cfgBlockFind(ByteView block, uint8_t tag);

// For trace.record("out", block, cfgBlockTracePrinter).
void cfgBlockTracePrinter(ByteView block);

}  // namespace vornik
