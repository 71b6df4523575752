#include "tool/pcsc/pcsc.h"

#include <windows.h>

#include <winscard.h>

#include "tool/base/clock.h"
#include "tool/base/module.h"
#include "tool/base/thread_data.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"PCSC"};
constexpr char kName[] = "pcsc";

TraceScope slotScope(const PKCS_SLOT& slot, const char* function = __builtin_FUNCTION()) {
  const TraceScope trace(kModule, function);
  trace.dec("slot->index", slot.index);
  return trace;
}

Status failure(const char* call, LONG rv) {
  kTrace.hex("rv", rv).message(call);
  return setLastSCardError(static_cast<uint32_t>(rv));
}

// The common end of a transmit and a control call.
Status takeAnswer(const char* call, LONG rv, ByteView out, DWORD received, size_t& length) {
  if (rv == SCARD_S_SUCCESS && received > out.size()) rv = SCARD_E_INSUFFICIENT_BUFFER;
  if (rv != SCARD_S_SUCCESS) return failure(call, rv);
  length = received;
  kTrace.secret("out", out.first(length));
  return kOk;
}

const SCARD_IO_REQUEST* protocolRecord(uint32_t protocol) {
  switch (protocol) {
    case kProtocolT0: return &g_rgSCardT0Pci;
    case kProtocolT1: return &g_rgSCardT1Pci;
    default: return nullptr;
  }
}

Status transmit(PKCS_SLOT& slot, ByteView command, MutableBytes out, size_t& length) {
  const uint32_t protocol = slot.pcsc.activeProtocol;
  if (protocol == kProtocolUndefined || protocol == kProtocolRaw) {
    return failure("SCardTransmit", CKR_TOKEN_NOT_RECOGNIZED);
  }
  auto received = static_cast<DWORD>(out.size());
  const LONG rv = SCardTransmit(slot.pcsc.hCard, protocolRecord(protocol), command.data(),
                                static_cast<DWORD>(command.size()), nullptr, out.data(), &received);
  slot.lastIoTick = toolTickMs();
  return takeAnswer("SCardTransmit", rv, out, received, length);
}

Status pcscInit() {
  return TraceScope(kModule.api()).run([] {
    pcscSlotType.slotCount = 0;
    return kOk;
  });
}

// The layer holds nothing to give back, and enumerates no readers.
Status pcscFinal() {
  return TraceScope(kModule).run([] { return kOk; });
}

Status pcscUpdateAllSlots() {
  return TraceScope(kModule.api()).run([] { return kOk; });
}

Status stubReturnZero(PKCS_SLOT& /*slot*/) { return kOk; }

Status pcscInitSlot(PKCS_SLOT& slot) {
  return slotScope(slot).run([&] {
    slot.pcsc.lastError = kOk;
    slot.pcsc.readerType = kReaderUnknown;
    slot.pcsc.activeProtocol = kProtocolT1;
    slot.serial = pcscIsVirtualSlot(slot) ? 1 : -1;
    return kOk;
  });
}

Status pcscReleaseSlot(PKCS_SLOT& slot) {
  return slotScope(slot).run([&] {
    slot.pcsc.lastError = kOk;
    slot.lastIoTick = 0;
    slot.pcsc.releaseTick = toolTickMs();
    return kOk;
  });
}

Status pcscFinalSlot(PKCS_SLOT& slot) {
  return slotScope(slot).run([&] {
    if (!moduleIsDetaching()) ignoreStatus(pcscReleaseSlot(slot));
    slot.pcsc.hCard = slot.pcsc.hContext = 0;
    slot.lastIoTick = 0;
    slot.pcsc.lastError = kOk;
    return kOk;
  });
}

// The per-reader mutex does the real locking.
Status pcscLock(PKCS_SLOT& slot) {
  const TraceScope trace = slotScope(slot);
  trace.str("slot->name", slot.name.c_str());
  return trace.run([] { return kOk; });
}

Status pcscUnlock(PKCS_SLOT& slot, bool disconnect) {
  const TraceScope trace = slotScope(slot);
  trace.str("slot->name", slot.name.c_str()).dec("disconnect", disconnect);
  return trace.run([] { return kOk; });
}

Status pcscAPDU(PKCS_SLOT& slot, ByteView command, MutableBytes out, size_t& length) {
  const TraceScope trace = slotScope(slot);
  trace.secret("in", command).dec("oSize", out.size());
  trace.hex("slot->pcsc.hCard", slot.pcsc.hCard).hex("slot->pcsc.activeProtocol", slot.pcsc.activeProtocol);
  return trace.run([&] {
    const Status rv = transmit(slot, command, out, length);
    if (rv != kOk) slot.pcsc.lastError = rv;
    slot.pcsc.cardWasReset = rv != kOk && static_cast<LONG>(threadDataGetLastError()) == SCARD_W_RESET_CARD;
    return rv;
  });
}

Status pcscReset(PKCS_SLOT& slot) {
  return slotScope(slot).run([&] {
    ignoreStatus(pcscSCardEndTransaction(slot.pcsc.hCard));
    const Status rv = pcscSCardReconnect(slot.pcsc.hCard);
    ignoreStatus(pcscSCardBeginTransaction(slot.pcsc.hCard));
    slot.lastIoTick = toolTickMs();
    return setLastSCardError(rv);
  });
}

Status pcscIoctl(PKCS_SLOT& slot, uint32_t code, ByteView in, MutableBytes out, size_t& length) {
  const TraceScope trace = slotScope(slot);
  trace.hex("code", code).secret("in", in).dec("oSize", out.size());
  return trace.run([&] {
    DWORD received = 0;
    const LONG rv = SCardControl(slot.pcsc.hCard, code, in.data(), static_cast<DWORD>(in.size()), out.data(),
                                 static_cast<DWORD>(out.size()), &received);
    slot.lastIoTick = toolTickMs();
    return takeAnswer("SCardControl", rv, out, received, length);
  });
}

template <class Call>
Status tracedCall(const char* name, uintptr_t hCard, Call call) {
  const TraceScope trace(kModule, name);
  trace.handle64("hCard", hCard);
  return trace.run([&] { return static_cast<Status>(call()); });
}

}  // namespace

constinit PKCS_SLOT_TYPE pcscSlotType = {
    .name = kName,
    .init = pcscInit,
    .final = pcscFinal,
    .initSlot = pcscInitSlot,
    .finalSlot = pcscFinalSlot,
    .releaseSlot = pcscReleaseSlot,
    .noOperation = stubReturnZero,
    .updateAllSlots = pcscUpdateAllSlots,
    .lock = pcscLock,
    .unlock = pcscUnlock,
    .apdu = pcscAPDU,
    .reset = pcscReset,
    .ioctl = pcscIoctl,
};

bool isPcscSlotType(const PKCS_SLOT_TYPE* type) { return type && std::string_view(type->name) == kName; }

Status pcscSCardBeginTransaction(uintptr_t hCard) {
  return tracedCall("SCardBeginTransaction", hCard, [&] { return SCardBeginTransaction(hCard); });
}

Status pcscSCardEndTransaction(uintptr_t hCard) {
  return tracedCall("SCardEndTransaction", hCard, [&] { return SCardEndTransaction(hCard, SCARD_LEAVE_CARD); });
}

Status pcscSCardReconnect(uintptr_t hCard) {
  return tracedCall("SCardReconnect", hCard, [&] {
    DWORD protocol = 0;
    return SCardReconnect(hCard, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, SCARD_RESET_CARD,
                          &protocol);
  });
}

bool pcscDropLostConnection(SLOT_CONTEXT& context, Status rv) {
  const bool lost = rv == kErrCommunication && static_cast<LONG>(threadDataGetLastError()) == SCARD_E_COMM_DATA_LOST;
  if (!lost || !isPcscSlotType(context.slotType)) return false;
  kTrace.message("SCARD_E_COMM_DATA_LOST received. Reconnecting");
  context.slot.pcsc.lastError = kOk;
  context.slot.pcsc.callerHandleInstalled = false;
  return true;
}

}  // namespace vornik
