#include "tool/pcsc/apdu_send.h"

#include "tool/base/byte_reader.h"
#include "tool/base/thread_data.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

Status keepDryRun(SLOT_CONTEXT& context, APDU& apdu, ByteView command) {
  if (context.exchangeBuffer.assign(command) != kOk) return kScardNoMemory;
  return apduSetAnswer(apdu, {}, kSwOk);
}

Status takeAnswer(APDU& apdu, ByteView received) {
  if (received.size() < sizeof(apdu.status)) return kScardInternalError;
  ByteReader in(received);
  const ByteView data = in.bytes(received.size() - sizeof(apdu.status));
  const uint16_t status = in.u16be();
  if (status != kSwOk) {
    kTrace.hex("status", status).message("APDU");
    threadDataSetInt(kThreadSlotStatusWord, status);
  }
  // After 6Cxx the command is sent again, so its data must stay where they are.
  return apduSetAnswer(apdu, sw1(status) == kSw1WrongLe ? ByteView{} : data, status);
}

}  // namespace

void apduEncode(const APDU& apdu, uint32_t protocol, ByteWriter& out) {
  const ByteView data = apdu.data();
  const bool extended = apdu.forceExtended || data.size() > UINT8_MAX || apdu.le > UINT8_MAX;
  const bool hasLe = apdu.le != kLeNone && (data.empty() || protocol != kProtocolT0);
  const auto writeLength = [&](size_t length) {
    extended ? out.u16be(static_cast<uint16_t>(length)) : out.u8(static_cast<uint8_t>(length));
  };

  out.u8(apdu.cla).u8(apdu.ins).u8(apdu.p1).u8(apdu.p2);
  if (extended && (!data.empty() || hasLe)) out.u8(0);
  if (!data.empty()) writeLength(data.size());
  out.bytes(data);
  if (hasLe) writeLength(apdu.le == kLeMax ? 0 : static_cast<size_t>(apdu.le));
}

Status apduSend(SLOT_CONTEXT& context, APDU& apdu, size_t capacity) {
  if (apdu.overflowed()) return kErrFailed;
  SecretArray<kApduMaxAnswer> wire;
  ByteWriter command(wire);
  apduEncode(apdu, context.slot.pcsc.activeProtocol, command);

  if (context.isDryRun()) return keepDryRun(context, apdu, command.written());
  if (!context.slotType->apdu) return kScardInternalError;
  const MutableBytes answer = atMost(MutableBytes(wire), capacity);
  size_t length = 0;
  TRY(context.slotType->apdu(context.slot, command.written(), answer, length));
  return takeAnswer(apdu, answer.first(length));
}

}  // namespace vornik
