#include "tool/host/client_service.h"

#include "tool/base/scope_exit.h"
#include "tool/base/wait_budget.h"
#include "tool/host/process.h"
#include "tool/host/service_pipe.h"

namespace vornik {
namespace {

constexpr char kBalloonKey[] = "BALLOON_NOTIFY";

// One whole request. `exchange(worker)` sends what follows the header and reads the answer.
template <class Exchange>
Status request(SRV_OPCODE opcode, const char* key, Exchange exchange) {
  PkcsThread* const worker = getPkcsThread();
  if (!worker) return kErrNoMemory;
  const BudgetedWait wait;  // the turn, the pipe and every answer
  TRY(srvBeginRequest(*worker, opcode, key, wait.deadline()));
  const ScopeExit end([&] { srvEndRequest(*worker); });
  return exchange(*worker);
}

Status readVerdict(PkcsThread& worker) {
  uint32_t status = 0;
  TRY(srvReadInt(worker, status));
  return static_cast<Status>(status);
}

Status writeValue(PkcsThread& worker, const ServiceValue* value) {
  return srvWriteBlob(worker, value ? ByteView(*value) : ByteView());
}

Status getValue(SRV_OPCODE opcode, const char* reader, ServiceValue& value) {
  return request(opcode, reader, [&](PkcsThread& worker) {
    TRY(readVerdict(worker));
    ServiceValue answer{};
    TRY(srvRead(worker, answer));
    value = answer;
    return kOk;
  });
}

Status setValue(SRV_OPCODE opcode, const char* reader, const ServiceValue* value) {
  return request(opcode, reader, [&](PkcsThread& worker) { return writeValue(worker, value); });
}

Status readPin(PkcsThread& worker, SecretBytes<kMaxServicePin>& pin) {
  uint32_t length = 0;
  TRY(srvReadInt(worker, length));
  if (static_cast<int32_t>(length) < 0) return kErrNoService;
  TRY(pin.resize(length <= kMaxServicePin ? length : 0));
  return srvRead(worker, pin);
}

bool isComplete(const ServiceExtension& extension) { return extension.name && !extension.data.empty(); }

Status writeExtensions(PkcsThread& worker, std::span<const ServiceExtension> extensions) {
  TRY(srvWriteInt(worker, static_cast<uint32_t>(std::ranges::count_if(extensions, isComplete))));
  for (const ServiceExtension& extension : extensions) {
    if (!isComplete(extension)) continue;
    TRY(srvWriteString(worker, extension.name));
    TRY(srvWriteBlob(worker, extension.data));
  }
  return kOk;
}

}  // namespace

Status srvGetCachedSN(const char* reader, ServiceValue& serial) {
  return getValue(SRV_OPCODE::kGetCachedSN, reader, serial);
}

Status srvSetCachedSN(const char* reader, const ServiceValue* serial) {
  return setValue(SRV_OPCODE::kSetCachedSN, reader, serial);
}

Status srvGetCachedMarker(const char* reader, ServiceValue& marker) {
  return getValue(SRV_OPCODE::kGetCachedMarker, reader, marker);
}

Status srvSetCachedMarker(const char* reader, const ServiceValue* marker) {
  return setValue(SRV_OPCODE::kSetCachedMarker, reader, marker);
}

Status srvSingleLogonGetPin(const char* key, ServicePin& stored) {
  return request(SRV_OPCODE::kSingleLogonGetPin, key, [&](PkcsThread& worker) {
    TRY(readVerdict(worker));
    ServicePin answer;
    TRY(srvReadInt(worker, answer.storedAt));
    TRY(readPin(worker, answer.pin));
    stored = answer;
    return kOk;
  });
}

Status srvSingleLogonSetPin(const char* key, const char* owner, ByteView pin,
                            std::span<const ServiceExtension> extensions) {
  return request(SRV_OPCODE::kSingleLogonSetPin, key, [&](PkcsThread& worker) {
    TRY(srvWriteString(worker, owner));
    TRY(srvWriteBlob(worker, pin));
    return writeExtensions(worker, extensions);
  });
}

Status srvBalloonNotify(int32_t title, const ServiceValue* serial) {
  if (isSystemProcess()) return kErrNoService;
  return request(SRV_OPCODE::kBalloonNotify, kBalloonKey, [&](PkcsThread& worker) {
    TRY(srvWriteInt(worker, static_cast<uint32_t>(title)));
    return writeValue(worker, serial && serial->front() != 0 ? serial : nullptr);
  });
}

}  // namespace vornik
