#include "ostrel/roles/pin_validity.h"

#include <optional>

#include "ostrel/engine/configuration.h"
#include "ostrel/files/marker.h"
#include "ostrel/roles/role_trace.h"
#include "tool/base/clock.h"

namespace vornik {
namespace {

std::optional<PinPeriod> periodOf(TOKEN_CONTEXT& token, ROLES role) {
  PROPERTY_FILE properties;
  if (osr_getPropertyEx(token, properties) == kOk) return properties.periods[osr_roleToIndex(role)];
  kTrace.message("Pin period not supported");
  return std::nullopt;
}

}  // namespace

bool osr_isPinInValidPeriod(TOKEN_CONTEXT& token, ROLES role) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role);
  return trace.run([&] {
    if (!isRole(role)) {
      trace.message("Pin role in invalid ");
      return false;
    }
    const PinPeriod period = periodOf(token, role).value_or(PinPeriod{});
    const bool isValid = period.days == 0 || period.start + period.days * kSecondsPerDay >= toolUtcSeconds();
    trace.flag("*isValid", isValid);
    return isValid;
  });
}

uint32_t osr_getPinAge(TOKEN_CONTEXT& token, ROLES role) {
  const std::optional<PinPeriod> period = periodOf(token, role);
  if (!period) return 0;
  // The PIN may have been set on a host whose clock was ahead of ours.
  return static_cast<uint32_t>(std::max<int64_t>(toolUtcSeconds() - period->start, 0) / kSecondsPerDay);
}

uint32_t osr_getPinMaxAge(TOKEN_CONTEXT& token, ROLES role) { return periodOf(token, role).value_or(PinPeriod{}).days; }

Status osr_setPinValidityStartTime(TOKEN_CONTEXT& token, ROLES role, uint32_t time) {
  const TraceScope trace(kRolesModule);
  trace.hex("role", role).dec("time", time);
  return trace.run([&] {
    TRY(osr_confirmCachedCopies(token));  // the other periods are written back as they are read here
    PROPERTY_FILE properties;
    const Status rv = osr_getPropertyEx(token, properties);
    if (rv != kOk) return allowStatus(kErrNotFound, rv);
    properties.periods[osr_roleToIndex(role)].start = time;
    return osr_setPropertyEx(token, properties);
  });
}

Status osr_setPinValidityStartTimeNOW(TOKEN_CONTEXT& token, ROLES role) {
  return osr_setPinValidityStartTime(token, role, static_cast<uint32_t>(toolUtcSeconds()));
}

}  // namespace vornik
