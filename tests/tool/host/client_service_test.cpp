#include "tool/host/client_service.h"

#include <gmock/gmock.h>

#include <optional>

#include "sim/client_service.h"
#include "sim/common/bytes.h"
#include "sim/pipe_stream.h"
#include "tests/property/platform_layer.h"
#include "tests/support/child_process.h"
#include "tests/support/environment.h"
#include "tests/support/moved_clock.h"
#include "tests/support/service_redirect.h"
#include "tool/base/wait_budget.h"
#include "tool/host/service_server.h"

namespace vornik {
namespace {

using sim::ClientService;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using Clock = std::chrono::steady_clock;

constexpr ServiceValue kSerial = {'S', 'N', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
constexpr ServiceValue kMarker = {0, 0xFF};

class Service : public testing::Test {
 protected:
  // As in a new process, nobody has served the pipe yet.
  Service() { forgetServiceServer(); }

  ClientService& start(const char* pipeOwner = ClientService::kAdministrators) {
    return service.emplace(platform.id(), ClientService::kAdministrators, pipeOwner);
  }
  static Status storePin() { return srvSingleLogonSetPin("reader", nullptr, asBytes("123456"), {}); }

  support::PlatformLayer platform;
  support::ServiceRedirect redirect{support::thisProgram(), platform};
  std::optional<ClientService> service;
};

TEST_F(Service, KeepsSerialsAndMarkersByReader) {
  start();
  ASSERT_EQ(srvSetCachedSN("reader", &kSerial), kOk);
  ASSERT_EQ(srvSetCachedMarker("reader", &kMarker), kOk);
  ServiceValue value{};
  EXPECT_EQ(srvGetCachedMarker("reader", value), kOk);
  EXPECT_EQ(value, kMarker);
  EXPECT_EQ(srvGetCachedSN("reader", value), kOk);
  EXPECT_EQ(value, kSerial);
  EXPECT_EQ(srvGetCachedSN("another", value), kErrNotFound);

  ASSERT_EQ(srvSetCachedSN("reader", nullptr), kOk);
  EXPECT_EQ(srvGetCachedSN("reader", value), kErrNotFound);
}

TEST_F(Service, KeepsAPinWithItsOwnerAndCompleteExtensions) {
  const ServiceExtension extensions[] = {
      {"2.5.4.", asBytes("subject")}, {"2.5.29.15", {}}, {nullptr, asBytes("x")}, {"2.5.29.17", asBytes("name")}};
  start();
  ASSERT_EQ(srvSingleLogonSetPin("reader", "S-1-5-21-7", asBytes("123456"), extensions), kOk);
  const ClientService::StoredPin kept = service->state().pins.at("reader");
  EXPECT_EQ(kept.owner, "S-1-5-21-7");
  EXPECT_THAT(kept.extensions,
              ElementsAre(Pair("2.5.29.17", sim::bytesOf("name")), Pair("2.5.4.", sim::bytesOf("subject"))));

  ServicePin stored;
  ASSERT_EQ(srvSingleLogonGetPin("reader", stored), kOk);
  EXPECT_EQ(asText(stored.pin), "123456");
  EXPECT_EQ(stored.storedAt, kept.storedAt);

  ASSERT_EQ(srvSingleLogonSetPin("reader", nullptr, {}, {}), kOk);
  EXPECT_EQ(srvSingleLogonGetPin("reader", stored), kErrNotFound);
}

TEST_F(Service, ShowsBalloons) {
  start();
  ASSERT_EQ(srvBalloonNotify(40071, &kSerial), kOk);
  ASSERT_EQ(srvBalloonNotify(-1, &kMarker), kOk);
  const auto balloons = service->state().balloons;
  ASSERT_EQ(balloons.size(), 2U);
  EXPECT_EQ(balloons[0].title, 40071U);
  EXPECT_TRUE(equalBytes(balloons[0].serial, kSerial));
  EXPECT_THAT(balloons[1].serial, IsEmpty()) << "a serial that begins with 0 is none";
}

TEST_F(Service, IsNotAskedForBalloonsByASystemProcess) {
  if (support::ranAgainAs("LSASS.EXE")) return;
  start();
  EXPECT_EQ(srvBalloonNotify(40071, &kSerial), kErrNoService);
  EXPECT_THAT(service->state().requests, IsEmpty());
}

TEST_F(Service, MayComeAndGo) {
  EXPECT_EQ(storePin(), kErrNoService);
  start();
  EXPECT_EQ(storePin(), kOk);
  service.reset();
  EXPECT_EQ(storePin(), kErrNoService);
  start();
  EXPECT_EQ(storePin(), kOk);
}

TEST_F(Service, GetsNoPinThroughAnOrdinaryUsersPipe) {
  start(ClientService::kOrdinaryUser);
  EXPECT_EQ(storePin(), kErrNoService);
  EXPECT_THAT(service->state().requests, IsEmpty());
  start(ClientService::kLocalSystem);
  EXPECT_EQ(storePin(), kOk);
}

// What an ordinary account can set up while the service is down: its mutexes held, and the pipe anybody's.
TEST_F(Service, IsNoneWhileItsMutexesBelongToAnOrdinaryAccount) {
  service.emplace(platform.id(), ClientService::kOrdinaryUser, ClientService::kAdministrators);
  EXPECT_EQ(storePin(), kErrNoService);
  EXPECT_THAT(service->state().requests, IsEmpty());
}

// Whoever serves the pipe may learn who the client is, but may not act as the client.
TEST_F(Service, LetsThePipeIdentifyTheClientOnly) {
  static std::string pipe;
  static std::optional<DWORD> flags;
  pipe = ClientService::kPipeName + platform.id();
  flags.reset();
  start();
  const support::ImportReplacement open(
      support::thisProgram(), "CreateFileA",
      +[](const char* name, DWORD access, DWORD sharing, SECURITY_ATTRIBUTES* security, DWORD disposition,
          DWORD attributes, HANDLE pattern) {
        auto* const real = support::realFunction<decltype(CreateFileA)>("kernel32.dll", "CreateFileA");
        if (std::string_view(name) != ClientService::kPipeName) {
          return real(name, access, sharing, security, disposition, attributes, pattern);
        }
        flags = attributes;
        return real(pipe.c_str(), access, sharing, security, disposition, attributes, pattern);
      });
  ASSERT_EQ(storePin(), kOk);
  ASSERT_TRUE(flags.has_value());
  constexpr DWORD kLevelBits = SECURITY_DELEGATION;  // the greatest level has both bits
  EXPECT_EQ(*flags & (SECURITY_SQOS_PRESENT | kLevelBits),
            static_cast<DWORD>(SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION));
}

// Whoever can run a program may run the service's executable, and any service may serve the pipe while the service is
// down: the PIN goes only to the installed executable running as a service's account.
TEST_F(Service, TalksOnlyToTheInstalledExecutableRunningAsAService) {
  const std::wstring installed = support::ServiceRedirect::installedImage(platform);
  const std::filesystem::path elsewhere = platform.folder() / "hosts" / "ZQVSRV.exe";
  std::wstring shouted = installed;
  std::ranges::transform(shouted, shouted.begin(), towupper);
  const struct {
    std::wstring image;
    const char* account;
    bool served;
  } servers[] = {
      {installed, "S-1-5-18", true},
      {installed, "S-1-5-19", true},
      {installed, "S-1-5-20", true},
      {installed, "S-1-5-80-1-2-3-4-5", true},  // a service's own virtual account
      {shouted, "S-1-5-18", true},
      {installed, ClientService::kOrdinaryUser, false},
      {installed, "S-1-5-32-544", false},
      {installed, "S-1-5-80", false},
      {elsewhere.wstring(), "S-1-5-18", false},
      {(elsewhere.parent_path() / "svchost.exe").wstring(), "S-1-5-18", false},
      {installed + L".exe", "S-1-5-18", false},
  };
  start(ClientService::kLocalSystem);
  for (const auto& [image, account, served] : servers) {
    forgetServiceServer();  // a process that has passed is not checked again, and here the same one poses as each
    support::ServiceRedirect::presentServiceAs(image, account);
    const size_t before = service->state().requests.size();
    EXPECT_EQ(storePin(), served ? kOk : kErrNoService) << account;
    EXPECT_EQ(service->state().requests.size(), before + (served ? 1 : 0)) << "nothing goes to another server";
  }
  const auto asked = support::ServiceRedirect::accessAsked();
  EXPECT_EQ(asked.size(), std::size(servers));
  EXPECT_THAT(asked, testing::Each(static_cast<DWORD>(PROCESS_QUERY_LIMITED_INFORMATION)));
}

// A second program, named as the service but not where the suite installed it, sets up all of the service's objects as
// the service would, once the service has stopped. That the service passed the checks before lets no other in.
TEST_F(Service, GetsNoPinFromAnotherProgramPosingAsIt) {
  constexpr const char* kPosing = "VORNIK_TEST_POSING";
  const std::string ready = R"(Local\vornik-ready-)" + platform.id();
  const std::string done = R"(Local\vornik-done-)" + platform.id();
  if (!support::getVariable(kPosing).empty()) {
    start(ClientService::kLocalSystem);
    const sim::Handle asked = sim::own(OpenEventA(EVENT_ALL_ACCESS, FALSE, done.c_str()), "an event");
    SetEvent(sim::own(OpenEventA(EVENT_ALL_ACCESS, FALSE, ready.c_str()), "an event").get());
    WaitForSingleObject(asked.get(), INFINITE);
    EXPECT_THAT(service->state().requests, IsEmpty());
    return;
  }
  start(ClientService::kLocalSystem);
  EXPECT_EQ(storePin(), kOk);
  EXPECT_EQ(storePin(), kOk);
  EXPECT_THAT(support::ServiceRedirect::accessAsked(), testing::SizeIs(1))
      << "a server that has passed is checked once";
  service.reset();

  const sim::Handle isReady = sim::own(CreateEventA(nullptr, TRUE, FALSE, ready.c_str()), "an event");
  const sim::Handle isDone = sim::own(CreateEventA(nullptr, TRUE, FALSE, done.c_str()), "an event");
  support::ChildProcess posing(platform, "ZQVSRV.exe", {{kPosing, "1"}});
  ASSERT_EQ(WaitForSingleObject(isReady.get(), 60'000), WAIT_OBJECT_0);
  EXPECT_EQ(storePin(), kErrNoService);
  SetEvent(isDone.get());
  EXPECT_EQ(posing.wait(), 0U) << "the program posing as the service was sent a request";
}

// A server that takes the request and never answers keeps each call waiting once, for a bounded time, and is then
// not asked until a while has passed.
TEST_F(Service, ThatKeepsARequestWaitingIsNoneForAWhile) {
  start();
  ASSERT_EQ(storePin(), kOk);
  const sim::Handle release = sim::own(CreateEventA(nullptr, TRUE, FALSE, nullptr), "an event");
  const HANDLE released = release.get();
  service->rewriteAnswers([released](const auto&, auto&) { WaitForSingleObject(released, INFINITE); });

  ServicePin stored;
  Clock::time_point begin = Clock::now();
  EXPECT_EQ(srvSingleLogonGetPin("reader", stored), kErrNoService);
  EXPECT_LT(Clock::now() - begin, std::chrono::milliseconds(kCallWaitMs + 1000));
  EXPECT_TRUE(stored.pin.empty());
  SetEvent(released);
  const size_t asked = service->state().requests.size();

  service->rewriteAnswers({});
  begin = Clock::now();
  EXPECT_EQ(srvSingleLogonGetPin("reader", stored), kErrNoService);
  EXPECT_LT(Clock::now() - begin, std::chrono::milliseconds(100));
  {
    const support::MovedClock soon(support::thisProgram(), std::chrono::milliseconds(kAbsenceMs - 1000));
    EXPECT_EQ(srvSingleLogonGetPin("reader", stored), kErrNoService);
  }
  EXPECT_EQ(service->state().requests.size(), asked) << "a service that kept a request waiting was asked again";
  const support::MovedClock later(support::thisProgram(), std::chrono::milliseconds(kAbsenceMs + 1000));
  EXPECT_EQ(srvSingleLogonGetPin("reader", stored), kOk);
  EXPECT_EQ(asText(stored.pin), "123456");
}

// Within one call, the time spent waiting for the service adds up to the call's budget; each call has its own.
TEST_F(Service, WaitsWithinOneBudgetInACall) {
  constexpr DWORD kSlowMs = 3 * kCallWaitMs / 5;
  start();
  ASSERT_EQ(storePin(), kOk);
  service->rewriteAnswers([](const auto&, auto&) { Sleep(kSlowMs); });
  ServicePin stored;
  for (int call = 0; call < 2; ++call) {
    ASSERT_EQ(srvSingleLogonGetPin("reader", stored), kOk) << "outside a call, each request waits on its own";
  }
  const CallWaitBudget call;
  EXPECT_EQ(srvSingleLogonGetPin("reader", stored), kOk);
  EXPECT_EQ(srvSingleLogonGetPin("reader", stored), kErrNoService) << "the second slow answer came too late";
}

TEST_F(Service, ABrokenAnswerIsNoServiceAndChangesNothing) {
  using Answer = ClientService::Answer;
  void (*const damages[])(Answer&) = {
      [](Answer& answer) { answer.clear(); },
      [](Answer& answer) { answer.pop_back(); },
      [](Answer& answer) { answer.back().pop_back(); },
      [](Answer& answer) { answer.front().pop_back(); },
  };
  start();
  ASSERT_EQ(storePin(), kOk);
  ASSERT_EQ(srvSetCachedSN("reader", &kSerial), kOk);
  ServicePin stored;
  for (const auto damage : damages) {
    service->rewriteAnswers([damage](const auto&, Answer& answer) { damage(answer); });
    ServiceValue value = kMarker;
    EXPECT_EQ(srvGetCachedSN("reader", value), kErrNoService);
    EXPECT_EQ(value, kMarker);
    EXPECT_EQ(srvSingleLogonGetPin("reader", stored), kErrNoService);
    EXPECT_EQ(stored.storedAt, 0U);
  }
}

TEST_F(Service, AnAnnouncedPinLengthIsNotBelieved) {
  start();
  ASSERT_EQ(storePin(), kOk);
  for (const auto& [length, status] : {std::pair(-1, kErrNoService), {261, kOk}}) {
    service->rewriteAnswers([length](const auto&, auto& answer) { answer.at(2) = sim::encodeNumber(length); });
    ServicePin stored;
    EXPECT_EQ(srvSingleLogonGetPin("reader", stored), status);
    EXPECT_TRUE(stored.pin.empty());
  }
}

TEST_F(Service, AFailedWriteIsNoSuccess) {
  start();
  const support::ImportReplacement write(
      support::thisProgram(), "WriteFile", +[](HANDLE file, const void* data, DWORD size, DWORD* done, OVERLAPPED* io) {
        auto* const real = support::realFunction<decltype(WriteFile)>("kernel32.dll", "WriteFile");
        return size == std::size("123456") - 1 ? FALSE : real(file, data, size, done, io);
      });
  EXPECT_EQ(storePin(), kErrNoService);
}

TEST_F(Service, ServesManyThreadsInTurn) {
  start();
  std::vector<std::jthread> threads;
  for (uint8_t id = 0; id < 4; ++id) {
    threads.emplace_back([id] {
      const std::string reader = std::to_string(id);
      for (uint8_t round = 0; round < 25; ++round) {
        const ServiceValue sent = {id, round};
        ServiceValue received{};
        EXPECT_EQ(srvSetCachedMarker(reader.c_str(), &sent), kOk);
        EXPECT_EQ(srvGetCachedMarker(reader.c_str(), received), kOk);
        EXPECT_EQ(received, sent);
      }
    });
  }
}

}  // namespace
}  // namespace vornik
