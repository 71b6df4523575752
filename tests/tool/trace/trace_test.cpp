#include "tool/trace/trace.h"

#include <gmock/gmock.h>

#include <fstream>
#include <optional>

#include "sim/common/bytes.h"
#include "tests/property/platform_layer.h"
#include "tests/support/child_process.h"
#include "tests/support/module_heap.h"
#include "tests/support/trace_decoder.h"
#include "tool/base/clock.h"

namespace vornik {
namespace {

using sim::Bytes;
using sim::fromHex;
using support::PlatformLayer;
using support::Sandbox;
using support::TraceLog;
using support::TraceRecord;

constexpr TraceModule kModule{"Test"};
constexpr std::string_view kPin = "correct horse battery";
constexpr size_t kMaxFileSize = 20'000'000;

bool contains(ByteView bytes, ByteView part) { return asText(bytes).find(asText(part)) != std::string_view::npos; }

class Tracing : public testing::Test {
 protected:
  void start(const std::function<void(const Sandbox&)>& prepare = {}) {
    platform.emplace([&](const Sandbox& sandbox) {
      key = support::switchTracingOn(sandbox);
      if (prepare) prepare(sandbox);
    });
  }

  // The closed file of a thread that did `work`.
  Bytes fileOf(const std::function<void()>& work) {
    if (!platform) start();
    std::string path;
    PlatformLayer::onThread([&] {
      path = threadFilePath();
      work();
    });
    return support::readSharedFile(path);
  }

  TraceLog logOf(const std::function<void()>& work) {
    const Bytes file = fileOf(work);
    return support::decodeTrace(file, &*key);
  }

  static std::string threadFilePath(const std::string& suffix = "") {
    return std::string(trcConfig().bootFolder.view()) + "/platform_test_P" + std::to_string(GetCurrentProcessId()) +
           "_T" + std::to_string(GetCurrentThreadId()) + suffix + ".trc";
  }

  static void call(const char* function) {
    TraceScope(kModule, function).run([] {});
  }

  static void callWithPin(const char* function) {
    const TraceScope trace(kModule, function);
    trace.secretStr("pin", kPin);
    trace.run([] {});
  }

  static void writeAbout(size_t size) {
    const Bytes filler(50'000, 0x55);
    for (size_t written = 0; written < size; written += filler.size()) {
      const TraceScope trace(kModule, "fill");
      trace.buf("filler", filler);
      trace.run([] {});
    }
  }

  std::optional<sim::RsaKey> key;
  std::optional<PlatformLayer> platform;
};

TEST_F(Tracing, ACallHasItsInputsMessagesOutputsAndResult) {
  const Bytes file = fileOf([] {
    const TraceScope trace(kModule.api(), "outer");
    trace.str("in", "text");
    EXPECT_EQ(kErrNotFound, trace.run([&] {
      kTrace.dec("lost", 1);
      call("inner");
      kTrace.hex("sw", 0x6A82).message("Not there");
      trace.record("range", 5, [](int end) { kTrace.dec("end", end); });
      return kErrNotFound;
    }));
  });
  EXPECT_TRUE(startsWith(file, fromHex("01 02 00 18")));
  EXPECT_TRUE(contains(file, sim::join({fromHex("25 02 00 01 0D"), asBytes("$0001$01outer")})));
  EXPECT_NE(file.back(), 0) << "the file was not cut to its size";

  const TraceLog log = support::decodeTrace(file);
  const TraceRecord& enter = log.find(TraceRecord::kEnter, "outer");
  EXPECT_EQ(enter.module, "Test");
  EXPECT_EQ(enter.category, 1);
  EXPECT_EQ(enter.param("in").text(), "text");
  EXPECT_TRUE(log.find(TraceRecord::kEnter, "inner").params.empty());
  EXPECT_TRUE(log.find(TraceRecord::kLeave, "inner").params.empty());
  EXPECT_EQ(log.find(TraceRecord::kMessage, "Not there").param("sw").number(), 0x6A82U);

  const TraceRecord& leave = log.find(TraceRecord::kLeave, "outer");
  std::vector<int> types;
  for (const auto& param : leave.params) types.push_back(param.type);
  EXPECT_THAT(types, testing::ElementsAre(6, 1, 7, 3));
  EXPECT_EQ(leave.param("").number(), kErrNotFound);
}

TEST_F(Tracing, ParametersHaveTheirTypesAndSizes) {
  static const Bytes kLong(70'000, 7);
  const struct {
    void (*log)();
    int type;
    Bytes data;
    int tag = 0;
  } cases[] = {
      {[] { kTrace.dec("p", 0); }, 1, {}},
      {[] { kTrace.dec("p", -126); }, 1, fromHex("82")},
      {[] { kTrace.dec("p", -127); }, 1, fromHex("81 FF")},
      {[] { kTrace.dec("p", 32767); }, 1, fromHex("FF 7F")},
      {[] { kTrace.dec("p", -32767); }, 1, fromHex("01 80 FF FF")},
      {[] { kTrace.hex("p", 255); }, 3, fromHex("FF")},
      {[] { kTrace.hex("p", 65536); }, 3, fromHex("00 00 01 00")},
      {[] { kTrace.integer("p", kTraceSigned | kTraceTagMechanism, -1); }, 1, fromHex("FF FF FF FF"), 2},
      {[] { kTrace.handle("p", 0); }, 0, {}},
      {[] { kTrace.handle64("p", 0); }, 0, {}},
      {[] { kTrace.handle64("p", 5); }, 3, fromHex("05 00 00 00 00 00 00 00")},
      {[] { kTrace.str("p", static_cast<const char*>(nullptr)); }, 0, {}},
      {[] { traceParamStrN(kTraceCurrent, "p", "abcdef", 3); }, 8, fromHex("61 62 63")},
      {[] { kTrace.wstr("p", L"a\u00E9"); }, 8, fromHex("61 E9")},
      {[] { traceParam(kTraceCurrent, "p", kTraceUtf16, L"ab", 2); }, 10, fromHex("61 00 62 00")},
      {[] { traceParam(kTraceCurrent, "p", kTraceWideText | kTraceSensitive, L"ab", 2); }, 13, fromHex("61 62")},
      {[] { kTrace.buf("p", ByteView(kLong).first(13)); }, 9, Bytes(13, 7)},
      {[] { kTrace.buf("p", ByteView(kLong).first(14)); }, 9, Bytes(14, 7)},
      {[] { kTrace.buf("p", ByteView(kLong).first(256)); }, 9, Bytes(256, 7)},
      {[] { kTrace.buf("p", kLong); }, 9, Bytes(65535, 7)},
      {[] { kTrace.secret("p", kLong); }, 14, Bytes(65531, 7)},
  };
  const TraceLog log = logOf([&] {
    const TraceScope trace(kModule, "all");
    for (const auto& row : cases) row.log();
    trace.run([] {});
  });
  const auto& params = log.find(TraceRecord::kEnter, "all").params;
  ASSERT_EQ(params.size(), std::size(cases));
  for (size_t row = 0; row < params.size(); ++row) {
    EXPECT_EQ(params[row].type, cases[row].type) << "row " << row;
    EXPECT_EQ(params[row].tag, cases[row].tag) << "row " << row;
    EXPECT_EQ(params[row].data, cases[row].data) << "row " << row;
  }
}

TEST_F(Tracing, NeverDisturbsItsCaller) {
  const TraceLog log = logOf([] {
    const auto* const unreadable = reinterpret_cast<const uint8_t*>(8);
    SetLastError(1234);
    const TraceScope trace(kModule, "careful");
    trace.buf("bytes", {unreadable, 4}).secret("key", {unreadable, 4});
    trace.str("text", reinterpret_cast<const char*>(unreadable))
        .wstr("wide", reinterpret_cast<const wchar_t*>(unreadable));
    trace.run([&] { trace.secretStr("pin", kPin); });
    EXPECT_EQ(GetLastError(), 1234U);
  });
  EXPECT_TRUE(log.find(TraceRecord::kEnter, "careful").params.empty());
}

TEST_F(Tracing, ALackOfMemoryLosesOutputButLeavesTheFileWhole) {
  start();
  const support::ModuleHeap heap(support::thisProgram());
  for (int n = 1; n == 1 || heap.hasFailed(); ++n) {
    heap.failAt(n);
    PlatformLayer::onThread([] {
      callWithPin("first");
      callWithPin("second");
    });
    ASSERT_EQ(heap.blocks(), 0) << "allocation " << n;
  }
  EXPECT_TRUE(support::readTraces(*platform, &*key).has("second"));
}

TEST_F(Tracing, SecretsOpenOnlyWithThePrivateKey) {
  const Bytes file = fileOf([] {
    callWithPin("first");
    callWithPin("second");
  });
  EXPECT_FALSE(contains(file, asBytes(kPin).first(5)));
  const TraceLog opened = support::decodeTrace(file, &*key);
  EXPECT_EQ(opened.count(TraceRecord::kFileKey), 1U);
  EXPECT_EQ(opened.find(TraceRecord::kEnter, "second").param("pin").text(), kPin);

  const Bytes second = support::decodeTrace(file).find(TraceRecord::kEnter, "second").param("pin").data;
  EXPECT_TRUE(startsWith(second, fromHex("02 00 00 00"))) << "the first value took two blocks of the key stream";
}

TEST_F(Tracing, SecretsAreLeftOutWithoutAPublicKey) {
  start([](const Sandbox& sandbox) { sandbox.unset("Log", "PublicKey"); });
  const Bytes file = fileOf([] { callWithPin("login"); });
  EXPECT_FALSE(contains(file, asBytes(kPin).first(5)));
  EXPECT_TRUE(support::decodeTrace(file).find(TraceRecord::kEnter, "login").params.empty());
}

TEST_F(Tracing, TheFileIsReadableAcrossAHalfMark) {
  start([](const Sandbox& sandbox) { sandbox.set("Log", "MaxFileSize", 1000); });
  const TraceLog log = logOf([] {
    callWithPin("early");
    TraceScope(kModule, "long").run([] { writeAbout(kMaxFileSize * 6 / 10); });
    callWithPin("late");
  });
  EXPECT_EQ(log.count(TraceRecord::kHalfMark), 1U);
  EXPECT_EQ(log.find(TraceRecord::kEnter, "early").param("pin").text(), kPin);
  EXPECT_EQ(log.find(TraceRecord::kEnter, "late").param("pin").text(), kPin);
  EXPECT_NO_THROW(log.find(TraceRecord::kLeave, "")) << "the id of a call from before the mark is stale";
}

TEST_F(Tracing, AWrapKeepsTheRecentHalfAndTheOpenCalls) {
  const Bytes file = fileOf([] {
    callWithPin("early");
    TraceScope(kModule, "long").run([] {
      writeAbout(kMaxFileSize * 13 / 10);
      callWithPin("recent");
      writeAbout(kMaxFileSize * 4 / 10);
    });
    callWithPin("late");
  });
  EXPECT_LT(file.size(), kMaxFileSize);
  EXPECT_TRUE(startsWith(ByteView(file).subspan(28), fromHex("30 FF FF 02 03 00 10 01")));
  EXPECT_FALSE(contains(file, asBytes(kPin).first(5)));

  const TraceLog log = support::decodeTrace(file, &*key);
  EXPECT_FALSE(log.has("early"));
  EXPECT_EQ(log.find(TraceRecord::kEnter, "recent").param("pin").text(), kPin);
  EXPECT_EQ(log.find(TraceRecord::kEnter, "late").param("pin").text(), kPin);
  EXPECT_EQ(log.count(TraceRecord::kEnter), log.count(TraceRecord::kLeave));
}

TEST_F(Tracing, TheLevelAndTheThreadsSwitchChooseTheCalls) {
  start([](const Sandbox& sandbox) { sandbox.set("Log", "Level", -1); });
  const TraceLog log = logOf([] {
    TraceScope({.name = "Test", .level = -1}, "fine").run([] {});
    TraceScope({.name = "Test", .level = -2}, "finer").run([] {});
    const bool before = traceSetThreadEnabled(kTraceOff, false);
    call("muted");
    traceSetThreadEnabled(kTraceOff, before);
    call("heard");
  });
  EXPECT_TRUE(log.has("fine") && log.has("heard"));
  EXPECT_FALSE(log.has("finer") || log.has("muted"));
}

TEST_F(Tracing, AThreadWhoseNameIsTakenUsesTheSecondOne) {
  start([](const Sandbox& sandbox) { sandbox.set("Log", "Flush", 1); });
  PlatformLayer::onThread([] {
    std::ofstream(threadFilePath()) << "taken";
    call("again");
    const Bytes file = support::readSharedFile(threadFilePath("_x"));
    EXPECT_TRUE(support::decodeTrace(file).has("again"));
    EXPECT_LT(file.size(), 100U) << "a file that is flushed is not mapped";
  });
}

// The marker is as old as the clock is ahead.
class TracingPeriod : public Tracing {
 protected:
  static void WINAPI shiftedClock(FILETIME* now) {
    support::realFunction<decltype(GetSystemTimeAsFileTime)>("kernel32.dll", "GetSystemTimeAsFileTime")(now);
    *now =
        std::bit_cast<FILETIME>(std::bit_cast<int64_t>(*now) + hoursAhead * 3600 * kMsPerSecond * kFileTimeUnitsPerMs);
  }

  static inline int64_t hoursAhead = 0;
  const support::ImportReplacement clock{support::thisProgram(), "GetSystemTimeAsFileTime", &shiftedClock};
};

TEST_F(TracingPeriod, CountsDaysFromTheMarker) {
  const struct {
    int enabled;
    std::optional<int> days;
    int hours;
    bool on;
  } cases[] = {{0, {}, 0, false}, {1, {}, 23, true}, {3, {}, 25, false},
               {3, 0, 71, true},  {3, 0, 73, false}, {1, 2, 47, true}};
  for (const auto& row : cases) {
    hoursAhead = row.hours;
    start([&](const Sandbox& sandbox) {
      sandbox.set("Log", "Enabled", row.enabled);
      if (row.days) sandbox.set("Log", "Days", *row.days);
    });
    EXPECT_EQ(support::traceFiles(*platform).size(), row.on ? 1U : 0U) << "after " << row.hours << " hours";
  }
}

TEST_F(TracingPeriod, EndsWhileTheProcessRuns) {
  hoursAhead = 0;
  const TraceLog log = logOf([] {
    call("inTime");
    hoursAhead = 25;
    call("tooLate");
  });
  EXPECT_TRUE(log.has("inTime"));
  EXPECT_FALSE(log.has("tooLate"));
  EXPECT_EQ(traceGetLevel(), INT32_MAX);
}

TEST_F(Tracing, TheViewerDoesNotTraceItself) {
  if (support::ranAgainAs("logviewer.exe")) return;
  start();
  EXPECT_THAT(support::traceFiles(*platform), testing::IsEmpty());
}

}  // namespace
}  // namespace vornik
