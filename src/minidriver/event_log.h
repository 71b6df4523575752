// Reports of logins, PIN changes and certificate changes to the Windows event log.
#pragma once

#include <cstdint>

#include "tool/base/bytes.h"

namespace vornik {

// The ids are those of the message resource that the client suite installs.
struct EventKind {
  uint16_t category;
  uint32_t id;
};

inline constexpr uint16_t kEventCategoryUser = 1;
inline constexpr uint16_t kEventCategoryAdmin = 2;

inline constexpr EventKind kEventLogin{kEventCategoryUser, 0x40000100};
inline constexpr EventKind kEventPinLocked{kEventCategoryUser, 0x40000101};
inline constexpr EventKind kEventPinChange{kEventCategoryUser, 0x40000102};
inline constexpr EventKind kEventCertificateRemoved{kEventCategoryUser, 0x40000105};
inline constexpr EventKind kEventCertificateWritten{kEventCategoryUser, 0x40000106};
inline constexpr EventKind kEventPinUnblock{kEventCategoryAdmin, 0x40000103};
inline constexpr EventKind kEventAdminLogin{kEventCategoryAdmin, 0x40000109};
inline constexpr EventKind kEventAdminKeyChange{kEventCategoryAdmin, 0x4000010A};

// The event of a user's or role's login that ended with `status`.
constexpr EventKind loginEvent(Status status) { return status == CKR_PIN_LOCKED ? kEventPinLocked : kEventLogin; }

// At process attach. When "EnableLogEvents" is off then, nothing is reported for the life of the process.
void eventLogInit();

// Whether an operation should report itself: the setting was on and still is, and the host is not the test tool.
bool eventLogWanted();

// Reports an operation that ended with `status`, unless it was cancelled. `certificateSerial` is a whole DER INTEGER,
// or empty. Gives S_OK or E_FAIL, which must not change the operation's result.
int32_t LogEvent(EventKind kind, const ByteArray<16>& cardSerial, Status status, ByteView certificateSerial = {});

}  // namespace vornik
