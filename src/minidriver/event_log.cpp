#include "minidriver/event_log.h"

#include <windows.h>

#include <atomic>

#include "property/property.h"
#include "tool/base/byte_reader.h"
#include "tool/base/hex.h"
#include "tool/base/text.h"
#include "tool/base/unique_handle.h"
#include "tool/host/process.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"EventLog"};
constexpr char kEventSource[] = "ZQV";

// Holds the hex digits of the longest value that one length byte can announce.
using Insertion = FixedString<2 * UINT8_MAX + 1>;

constinit std::atomic<bool> switchedOn = false;

Insertion cardSerialText(ByteView serial) {
  const std::string_view text = textBeforeNul(serial);
  return Insertion(text.substr(0, text.find(' ')));
}

// The length comes from a certificate, and a long serial arrives cut, so it may promise more than there is.
Insertion certificateSerialText(ByteView integer) {
  ByteReader in(integer);
  in.skip(1);
  const size_t length = in.u8();
  Insertion text;
  ignoreStatus(hexEncode(atMost(in.rest(), length), text.storage()));
  return text;
}

HRESULT report(EventKind kind, Status status, const Insertion& card, const Insertion& certificate) {
  const UniqueHandle<HANDLE, DeregisterEventSource> source(RegisterEventSourceA(nullptr, kEventSource));
  if (!source) {
    kTrace.hex("GetLastError()", GetLastError()).message("RegisterEventSource failed");
    return E_FAIL;
  }
  const auto result = Insertion::format("%08x", status);
  std::array strings = {card.c_str(), result.c_str(), certificate.c_str()};
  const WORD type = status == kOk ? EVENTLOG_SUCCESS : EVENTLOG_ERROR_TYPE;
  if (!ReportEventA(source.get(), type, kind.category, kind.id, nullptr, strings.size(), 0, strings.data(), nullptr)) {
    kTrace.hex("dwMsgId", kind.id).hex("GetLastError()", GetLastError()).message("ReportEvent failed");
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace

void eventLogInit() { switchedOn = vkPropGetIntValue(kPropEnableLogEvents) != 0; }

bool eventLogWanted() { return switchedOn && !cmIsCmckProcess() && vkPropGetIntValue(kPropEnableLogEvents) != 0; }

int32_t LogEvent(EventKind kind, const ByteArray<16>& cardSerial, Status status, ByteView certificateSerial) {
  const TraceScope trace(kModule);
  trace.dec("dwEventCategory", kind.category).hex("dwMsgId", kind.id).serial("sn", cardSerial);
  return trace.run([&]() -> int32_t {
    if (!switchedOn || status == CKR_FUNCTION_CANCELED) return S_OK;
    return report(kind, status, cardSerialText(cardSerial), certificateSerialText(certificateSerial));
  });
}

}  // namespace vornik
