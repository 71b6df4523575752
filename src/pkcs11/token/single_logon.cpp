#include "pkcs11/token/single_logon.h"

#include <windows.h>

#include "pkcs11/token/token.h"
#include "property/credentials.h"
#include "property/property.h"
#include "tool/base/clock.h"
#include "tool/base/system.h"
#include "tool/base/thread_data.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"SingleLogon"};

constexpr std::string_view kSimulatedReader = "Simulation";
constexpr std::string_view kTestHosts[] = {"csptestsuite", "eecsptest", "zqvtest"};

Status fetchPin(const char* reader, ServicePin& stored) {
  const Status rv = srvSingleLogonGetPin(reader, stored);
  if (rv != kErrNoService || reader != kSimulatedReader || std::ranges::none_of(kTestHosts, toolIsProcess)) return rv;

  Buffer testPin;
  TRY(readCredential(kCredentialSimulationPin, kAnyCredentialSize, testPin));
  stored.storedAt = static_cast<uint32_t>(toolUtcSeconds());
  return stored.pin.assign(testPin);
}

Status checkTimeout(const char* reader, const ServicePin& stored) {
  int32_t timeout = 0;
  TRY(vkPropGetInt(kPropSingleLogonTimeout, timeout));
  const int64_t now = toolUtcSeconds();
  if (timeout <= 0 || int64_t{stored.storedAt} + timeout >= now) return kOk;

  kTrace.dec("timer", stored.storedAt).dec("singleLogonTimeout", timeout).dec("std_time()", now).message("Timeout");
  ignoreStatus(vkSingleLogonClearPin(reader));
  return CKR_FUNCTION_FAILED;
}

void traceEntries(std::span<const SINGLE_LOGON_EXT> entries) {
  using Name = FixedString<16>;
  for (uint32_t i = 0; i < entries.size(); ++i) {
    kTrace.str(Name::format("OID-%08lx", i).c_str(), entries[i].name);
    kTrace.buf(Name::format("data-%08lx", i).c_str(), entries[i].data);
  }
}

}  // namespace

bool isSingleLogonOn() { return vkPropGetIntValue(kPropSingleLogon) != 0; }

Status vkSingleLogonGetPin(const char* reader, MutableBytes pin, size_t& length) {
  const TraceScope trace(kModule.api());
  return trace.run([&] {
    if (!isSingleLogonOn() || isElevatedToken()) return CKR_FUNCTION_FAILED;
    ServicePin stored;
    TRY(fetchPin(reader, stored));
    TRY(checkTimeout(reader, stored));
    if (!pin.data()) return kOk;

    if (copyBytes(stored.pin, pin) != kOk) return CKR_BUFFER_TOO_SMALL;
    length = stored.pin.size();
    trace.secret("pin", stored.pin);
    return kOk;
  });
}

Status vkSingleLogonSetPin(const char* reader, ByteView pin, const char* owner,
                           std::span<const SINGLE_LOGON_EXT> entries) {
  const TraceScope trace(kModule.api());
  trace.secret("pin", pin).record("entries", entries, traceEntries);
  return trace.run([&] {
    if (!isSingleLogonOn() || (!owner && isElevatedToken())) return CKR_FUNCTION_FAILED;
    Vector<ServiceExtension> extensions;
    for (const SINGLE_LOGON_EXT& entry : entries) TRY(extensions.pushBack({entry.name, entry.data}));
    return srvSingleLogonSetPin(reader, owner, pin, extensions);
  });
}

Status vkSingleLogonClearPin(const char* reader) {
  return TraceScope(kModule.api()).run([&] { return srvSingleLogonSetPin(reader, nullptr, {}, {}); });
}

Status tokenSingleLogonGetPin(const PkcsToken& token, SingleLogonPin& pin) {
  size_t length = 0;
  TRY(vkSingleLogonGetPin(token.slot.name.c_str(), pin.storage(), length));
  return pin.resize(length);
}

Status tokenSingleLogonSetPin(const PkcsToken& token, ByteView pin, const char* owner,
                              std::span<const SINGLE_LOGON_EXT> entries) {
  return vkSingleLogonSetPin(token.slot.name.c_str(), pin, owner, entries);
}

Status tokenSingleLogonClearPin(const PkcsToken& token) { return vkSingleLogonClearPin(token.slot.name.c_str()); }

Status getSecurityToken(KernelHandle& token) {
  return TraceScope(kModule).run([&] {
    HANDLE opened = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &opened) &&
        !OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &opened) &&
        !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) {
      return lastWin32Failure();
    }
    token.reset(opened);
    return kOk;
  });
}

bool isElevatedToken() {
  const TraceScope trace(kModule);
  return trace.run([&] {
    if (!isVistaOrLater()) return false;
    KernelHandle token;
    if (const Status rv = getSecurityToken(token); rv != kOk) {
      trace.hex("rv", rv).message("getSecurityToken fail");
      return false;
    }
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    const bool elevated = GetTokenInformation(token.get(), TokenElevationType, &type, sizeof type, &size) &&
                          type == TokenElevationTypeFull;
    if (elevated) trace.message("Elevated token");
    return elevated;
  });
}

}  // namespace vornik
