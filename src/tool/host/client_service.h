// The requests to the suite's client service, which keeps what must outlive a process or be shared between sessions.
//
// Each gives kErrNoService when the service does not run, is not one that we trust, or breaks off, and kErrNoMemory
// when the thread cannot get its record. A get request otherwise gives the service's own status.
#pragma once

#include <cstdint>
#include <span>

#include "tool/base/bytes.h"

namespace vornik {

// A card's serial number, or its freshness marker.
using ServiceValue = ByteArray<16>;

// The last values seen in a reader. Setting null clears them.
Status srvGetCachedSN(const char* reader, ServiceValue& serial);
Status srvSetCachedSN(const char* reader, const ServiceValue* serial);
Status srvGetCachedMarker(const char* reader, ServiceValue& marker);
Status srvSetCachedMarker(const char* reader, const ServiceValue* marker);

inline constexpr size_t kMaxServicePin = 260;

struct ServicePin {
  uint32_t storedAt = 0;            // seconds since 1970
  SecretBytes<kMaxServicePin> pin;  // empty when the service announces a longer one
};

// A part of the certificate that identifies the PIN's owner. One that lacks a name or data is not sent.
struct ServiceExtension {
  const char* name = nullptr;
  ByteView data;
};

Status srvSingleLogonGetPin(const char* key, ServicePin& stored);
// `owner` may be null. An empty PIN clears the stored one.
Status srvSingleLogonSetPin(const char* key, const char* owner, ByteView pin,
                            std::span<const ServiceExtension> extensions);

// Shows a tray balloon, for a card if `serial` names one. kErrNoService in a system process, without asking.
Status srvBalloonNotify(int32_t title, const ServiceValue* serial);

}  // namespace vornik
