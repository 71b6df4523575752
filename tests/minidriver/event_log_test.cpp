#include "minidriver/event_log.h"

#include <gmock/gmock.h>

#include "sim/common/bytes.h"
#include "tests/property/platform_layer.h"

namespace vornik {
namespace {

using testing::ElementsAre;

constexpr ByteArray<16> kSerial = {'A', 'B', 'C', '1', '2', '3', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

class EventLog : public testing::Test {
 protected:
  EventLog() { events.clear(); }

  static BOOL WINAPI keep(HANDLE, WORD type, WORD category, DWORD id, PSID, WORD count, DWORD, const char** strings,
                          void*) {
    std::string event = PathString::format("%d %d %08X", type, category, id).c_str();
    for (const char* string : std::span(strings, count)) event += std::string("|") + string;
    events.push_back(event);
    return TRUE;
  }

  static inline std::vector<std::string> events;
  support::PlatformLayer platform;
  const support::ImportReplacement report{support::thisProgram(), "ReportEventA", &keep};
};

TEST_F(EventLog, ReportsAllButCancelledOperations) {
  platform.set("General", "EnableLogEvents", 1);
  eventLogInit();
  LogEvent(loginEvent(CKR_PIN_LOCKED), kSerial, CKR_PIN_LOCKED);
  LogEvent(kEventPinChange, kSerial, CKR_FUNCTION_CANCELED);
  LogEvent(kEventCertificateWritten, kSerial, kOk, sim::fromHex("02 02 0A FF 55"));
  LogEvent(kEventCertificateRemoved, kSerial, kOk, sim::fromHex("02 7F 01"));
  EXPECT_THAT(events, ElementsAre("1 1 40000101|ABC123|000000a4|", "0 1 40000106|ABC123|00000000|0AFF",
                                  "0 1 40000105|ABC123|00000000|01"));
}

TEST_F(EventLog, StaysOffWhenItWasOffAtTheStart) {
  eventLogInit();
  platform.set("General", "EnableLogEvents", 1);
  EXPECT_FALSE(eventLogWanted());
  LogEvent(kEventLogin, kSerial, kOk);
  EXPECT_THAT(events, testing::IsEmpty());
}

}  // namespace
}  // namespace vornik
