// Whether and how this process traces: the machine's "Log" key, and the period for which it holds.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "tool/base/bytes.h"
#include "tool/base/format.h"

namespace vornik {

inline constexpr size_t kTraceModulusSize = 256;

struct TraceConfig {
  int level = 0;
  size_t maxFileSize = 0;
  bool flush = false;
  std::optional<int64_t> expiry;  // seconds since 1970
  PathString bootFolder;          // shared by all processes since the machine started
  // Of the RSA key that wraps the files' keys, most significant byte first.
  std::optional<ByteArray<kTraceModulusSize>> modulus;
};

// At process attach, before any traced call. The configuration does not change afterwards.
void trcLoadConfig();
const TraceConfig& trcConfig();

// All that the back end looks at while tracing is off.
extern constinit std::atomic<bool> trcSwitch;
inline bool trcIsOn() { return trcSwitch.load(std::memory_order_relaxed); }

// Switches tracing off for good once the period is over. Gives whether it is still on.
bool trcCheckExpiry();

// INT32_MAX while tracing is off.
int trcGetLevel();

}  // namespace vornik
