#include "tool/pcsc/exchange.h"

#include <algorithm>

#include "tool/base/table.h"
#include "tool/pcsc/apdu_send.h"
#include "tool/pcsc/status_words.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"APDU"};

// How often a card may ask for another round without giving a byte.
constexpr int kMaxIdleRounds = 8;
// What a round of GET RESPONSE must bring on average. A card that hands out its answer a byte at a time, and always
// has one more, would otherwise keep the call for as many rounds as the answer has room for bytes: some 65,000 for a
// file. Honest cards give whole blocks of 256 bytes until the last.
constexpr size_t kMinAveragePiece = 64;

constexpr uint8_t kClaGsm = 0xA0;
constexpr uint8_t kClaChannelMask = 0x07;
constexpr uint8_t kClaNarrowChannelMask = 0x03;

// A card gives these before it has looked at the protection, so they come bare.
constexpr uint16_t kUnprotectedWords[] = {kSwWrongLength, kSwSecurityNotSatisfied, kSwWrongP1P2, kSwInsNotSupported,
                                          kSwClaNotSupported};

bool hasMoreData(uint16_t status) { return sw1(status) == kSw1MoreData || sw1(status) == kSw1MoreDataGsm; }
bool announcesLength(uint16_t status) { return hasMoreData(status) || sw1(status) == kSw1WrongLe; }
int announcedLe(uint16_t status) { return sw2(status) == 0 ? kLeMax : sw2(status); }

uint8_t getResponseClass(const APDU& apdu) {
  if (apdu.flags & kApduNarrowChannel) return apdu.cla & kClaNarrowChannelMask;
  return sw1(apdu.status) == kSw1MoreDataGsm ? kClaGsm : apdu.cla & kClaChannelMask;
}

// The card's way of saying that a GET RESPONSE has given all.
void settleStatus(APDU& apdu) {
  if (apdu.status != kSwOkAfterGetResponse) return;
  kTrace.hex("pAPDU->status", apdu.status).message("APDU - change Status to 0x9000");
  apdu.status = kSwOk;
}

// After 61xx, 6Cxx or 9Fxx, fetches the rest of the answer, of at most `room` bytes, and hands each piece to `take`,
// which gives a status. The final status word is left in `apdu`. A card that never ends fails the exchange.
template <class Take>
Status fetchRest(SLOT_CONTEXT& context, APDU& apdu, size_t room, Take take) {
  const uint8_t cla = getResponseClass(apdu);
  uint16_t status = apdu.status;
  const size_t maxRounds = room / kMinAveragePiece + kMaxIdleRounds;
  int idleRounds = 0;
  for (size_t round = 0; round < maxRounds && idleRounds < kMaxIdleRounds; ++round) {
    APDU next = apduInit(apdu.flags, cla, kInsGetResponse, 0, 0, announcedLe(status));
    TRY(apduSendDefault(context, next));
    TRY(take(next.answer()));

    status = next.status;
    if (!announcesLength(status)) {
      apdu.status = status;
      return kOk;
    }
    idleRounds = next.answer().empty() ? idleRounds + 1 : 0;
  }
  // Too many pieces for the room is a malformed answer, as one piece too many is.
  return idleRounds == kMaxIdleRounds ? kErrFailed : kErrInvalidData;
}

Status sendWhole(SLOT_CONTEXT& context, APDU& apdu) {
  TRY(apduSend(context, apdu, kApduMaxAnswer));
  for (int resends = 0; sw1(apdu.status) == kSw1WrongLe; ++resends) {
    if (resends == kMaxIdleRounds) return kErrFailed;
    kTrace.message("APDU returns 0x6C (repeat with correct length)");
    apdu.le = announcedLe(apdu.status);
    TRY(apduSend(context, apdu, kApduMaxAnswer));
  }
  if (!hasMoreData(apdu.status) || (apdu.flags & kApduRestByCaller)) return kOk;

  TRY(apduSendGetResponse(context, apdu));
  settleStatus(apdu);
  return kOk;
}

Status sendChained(SLOT_CONTEXT& context, APDU& apdu, uint32_t flags) {
  if (apdu.overflowed()) return kErrFailed;
  const APDU command = apdu;  // a block's answer takes the place of the data
  apdu.answerLength = 0;

  for (ByteView rest = command.data(); !rest.empty();) {
    const ByteView data = atMost(rest, kApduMaxBlock);
    rest = rest.subspan(data.size());
    const uint8_t cla = rest.empty() ? command.cla : command.cla | kClaChaining;
    APDU block = apduInit(flags, cla, command.ins, command.p1, command.p2, kLeMax);
    apduAddData(block, data);
    TRY(apduSendDefault(context, block));

    if (announcesLength(block.status)) {
      const Status rv = apduSendGetResponse(context, block);
      TRY(rv == kErrInvalidData ? kErrFailed : rv);
      return apduSetAnswer(apdu, block.answer(), block.status);
    }
    apdu.status = block.status;
    if (block.status != kSwOk) break;
    if (!block.answer().empty()) TRY(apduSetAnswer(apdu, block.answer(), block.status));
  }
  return kOk;
}

Status unwrap(SLOT_CONTEXT& context, const SecureMessaging& sm, const APDU& current, APDU& plain) {
  if (sm.hook.apduSMOut && !contains(kUnprotectedWords, current.status)) {
    return sm.hook.apduSMOut(context, *sm.session, sm.smFlags, current, plain);
  }
  plain.status = current.status;
  return kOk;
}

}  // namespace

Status apduExchange(SLOT_CONTEXT& context, APDU& apdu, StatusWord statusWord, const SecureMessaging& sm) {
  const TraceScope trace(kModule);
  trace.hex("smFlags", sm.smFlags).hex("smClassEx", sm.smClassEx).dec("statusToError", statusWord);
  trace.handle("apduSMIn", reinterpret_cast<const void*>(sm.hook.apduSMIn));
  trace.handle("apduSMOut", reinterpret_cast<const void*>(sm.hook.apduSMOut)).handle("SM", sm.session);
  return trace.run([&] {
    if (apdu.overflowed()) return kErrFailed;
    APDU work;
    APDU* current = &apdu;
    if (sm.hook.apduSMIn) TRY(sm.hook.apduSMIn(context, sm.smFlags, sm.smClassEx, apdu, work, current, *sm.session));

    TRY(apdu.dataLength <= kApduMaxBlock ? sendWhole(context, *current) : sendChained(context, *current, apdu.flags));
    TRY(unwrap(context, sm, *current, apdu));
    return statusWord == StatusWord::kToError ? apduStatusToError(apdu.status) : kOk;
  });
}

Status apduSendGetResponse(SLOT_CONTEXT& context, APDU& apdu) {
  return TraceScope(kModule).run([&] {
    return fetchRest(context, apdu, apdu.buffer.size(), [&](ByteView piece) -> Status {
      // A card that answers more than any command asks for is at fault, not the host's memory.
      if (copyBytes(piece, MutableBytes(apdu.buffer).subspan(apdu.answerLength)) != kOk) return kErrInvalidData;
      apdu.answerLength += piece.size();
      return kOk;
    });
  });
}

Status apduCollectAnswer(SLOT_CONTEXT& context, APDU& apdu, size_t limit, Buffer& answer) {
  return TraceScope(kModule).run([&] {
    Buffer gathered;
    size_t length = 0;
    // The room doubles, so that a long answer is not copied once for every piece.
    const auto take = [&](ByteView piece) -> Status {
      if (piece.size() > limit - length) return kErrInvalidData;
      if (piece.size() > gathered.size() - length) {
        TRY(gathered.resize(std::min(limit, std::max(2 * gathered.size(), length + piece.size()))));
      }
      std::ranges::copy(piece, gathered.begin() + length);
      length += piece.size();
      return kOk;
    };
    TRY(take(apdu.answer()));
    if (hasMoreData(apdu.status)) {
      TRY(fetchRest(context, apdu, limit, take));
      settleStatus(apdu);
    }
    gathered.truncate(length);
    answer = std::move(gathered);
    return kOk;
  });
}

}  // namespace vornik
