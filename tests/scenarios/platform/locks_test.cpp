// The kernel objects that the library waits for: no other process can name, make or take its readers' mutexes, and
// whatever other accounts make or hold of the client service's keeps no card operation waiting for ever.
#include <windows.h>

#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <thread>

#include "sim/foreign_objects.h"
#include "tests/support/accounts.h"
#include "tests/support/certificates.h"
#include "tests/support/import_replacement.h"
#include "tests/support/keys.h"
#include "tests/support/moved_clock.h"
#include "tests/support/scenario.h"

namespace support {
namespace {

using namespace std::chrono_literals;
using sim::ClientService;
using Clock = std::chrono::steady_clock;

// Twice as long as one call may wait in all. Acquiring a context asks the service four times.
constexpr auto kTwoServiceWaits = 2s;
constexpr auto kHang = 60s;
// How long the library leaves the service or a cache file alone after waiting for it in vain.
constexpr auto kAbsence = 15s;

// Runs `work` on a thread of its own, and gives how long it took. Work that hangs fails the test and ends the process,
// since its thread would keep the library busy for ever.
Clock::duration mustFinish(const std::function<void()>& work) {
  const Clock::time_point start = Clock::now();
  const sim::Handle done = sim::own(CreateEventA(nullptr, TRUE, FALSE, nullptr), "an event");
  std::thread worker([&] {
    work();
    SetEvent(done.get());
  });
  if (WaitForSingleObject(done.get(), std::chrono::milliseconds(kHang).count()) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the library still waits after " << kHang.count() << " s";
    TerminateProcess(GetCurrentProcess(), 1);
  }
  worker.join();
  return Clock::now() - start;
}

// The name that a reader's mutex of this process once had, which any account could make first.
std::string mutexName(const sim::Reader& reader) {
  std::string name = std::to_string(GetCurrentProcessId()) + "_" + reader.name();
  std::ranges::replace(name, '\\', '_');
  return R"(Global\)" + name;
}

// What the library asked for while it made a context: the names of the mutexes that it made, and the calls that it
// made as the caller whom the thread impersonated, though they needed the process's identity.
std::vector<std::string> mutexNames;
std::vector<std::string> madeAsCaller;

HANDLE WINAPI recordMutex(SECURITY_ATTRIBUTES* security, BOOL owned, const char* name) {
  mutexNames.emplace_back(name ? name : "");
  if (threadImpersonates()) madeAsCaller.emplace_back("CreateMutexA");
  return realFunction<decltype(CreateMutexA)>("kernel32.dll", "CreateMutexA")(security, owned, name);
}

BOOL WINAPI recordProcessToken(HANDLE process, DWORD access, HANDLE* token) {
  if (threadImpersonates()) madeAsCaller.emplace_back("OpenProcessToken");
  return realFunction<decltype(OpenProcessToken)>("advapi32.dll", "OpenProcessToken")(process, access, token);
}

// A lock on the first byte of a file, taken through a handle that may only read, as a process of another account can.
class HeldFileLock {
 public:
  explicit HeldFileLock(const std::filesystem::path& path)
      : file_(sim::own(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr),
                       "the cache file")) {
    OVERLAPPED atStart{};
    if (!LockFileEx(file_.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &atStart)) {
      sim::throwWindowsError("LockFileEx");
    }
  }
  ~HeldFileLock() { UnlockFile(file_.get(), 0, 0, 1, 0); }

 private:
  const sim::Handle file_;
};

class Locks : public Scenario {
 protected:
  static constexpr sim::KeySlot kKey{0, AT_KEYEXCHANGE};

  // A logon's calls, several times over: acquire, login, read, sign, logout and release.
  Clock::duration logOn() {
    return mustFinish([&] {
      for (int round = 0; round < 3; ++round) {
        sim::Provider& context = newProvider();
        EXPECT_OK(context.login(pin()));
        EXPECT_OK(context.readFile("cardid"));
        EXPECT_TRUE(signsWith(context, kKey));
        EXPECT_EQ(context.logout(), sim::ResultCode(SCARD_S_SUCCESS));
        releaseProviders();
      }
    });
  }

  std::filesystem::path cacheFile() const {
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.cacheFolder())) return entry.path();
    throw std::runtime_error("there is no cache file");
  }
};

// A host that impersonates an ordinary caller while it acquires a context, as a service does for its client.
TEST_F(Locks, AReadersMutexHasNoNameAndIsMadeAsTheProcessWhileTheThreadActsForACaller) {
  library();
  {
    const ImportReplacement mutexes(library(), "CreateMutexA", &recordMutex);
    const ImportReplacement tokens(library(), "OpenProcessToken", &recordProcessToken);
    const ImpersonatedCaller caller;
    provider();
    EXPECT_TRUE(threadImpersonates()) << "the caller is the caller again afterwards";
    newProvider(addReader(model()));
  }
  EXPECT_THAT(mutexNames, testing::SizeIs(2));
  EXPECT_THAT(mutexNames, testing::Each(testing::IsEmpty()));
  EXPECT_THAT(madeAsCaller, testing::IsEmpty());
  EXPECT_TRUE(provider().readFile("cardid").ok());
}

// Any account could make a mutex of a name that it knows, or open one and hold it.
TEST_F(Locks, AnAccountThatMakesAndHoldsTheOldNameOfAReadersMutexDoesNotStopTheReader) {
  const sim::HeldMutex squatter(mutexName(reader()), ClientService::kOrdinaryUser);
  sim::Provider& context = connect();
  sim::ResultCode status = SCARD_E_UNEXPECTED;
  mustFinish([&] {
    status = context.acquire();
    if (status == sim::ResultCode(SCARD_S_SUCCESS)) {
      EXPECT_TRUE(context.readFile("cardid").ok());
    }
  });
  EXPECT_EQ(status, sim::ResultCode(SCARD_S_SUCCESS));
}

TEST_F(Locks, AServiceThatAnOrdinaryAccountSetUpIsNoneAndKeepsNobodyWaiting) {
  ClientService& impostor = startService(ClientService::kOrdinaryUser);
  const sim::HeldMutex turn(ClientService::kClientMutexName + sandbox.id(), ClientService::kOrdinaryUser);
  library();  // which now looks for this test's service
  EXPECT_LT(mustFinish([&] { provider(); }), kTwoServiceWaits) << "the library took its live mutex for the service";
  EXPECT_TRUE(impostor.state().requests.empty());
}

TEST_F(Locks, AClientThatKeepsTheServicesTurnOrPipeHoldsOthersUpForAWhileOnly) {
  ClientService& service = startService();
  library();
  {
    const sim::HeldMutex turn(ClientService::kClientMutexName + sandbox.id(), ClientService::kOrdinaryUser);
    mustFinish([&] { provider(); });
  }
  const MovedClock later(library(), kAbsence + 1s);
  {
    const std::string pipeName = ClientService::kPipeName + sandbox.id();
    const sim::Handle pipe = sim::own(
        CreateFileA(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), "the pipe");
    EXPECT_LT(mustFinish([&] { newProvider(); }), kTwoServiceWaits);
  }
  EXPECT_TRUE(service.state().requests.empty());
  newProvider();
  EXPECT_TRUE(service.state().requests.empty()) << "the service was asked again too soon";
  const MovedClock muchLater(library(), 2 * (kAbsence + 1s));
  newProvider();
  EXPECT_FALSE(service.state().requests.empty()) << "the service is asked again once it is free";
}

// What another process can hold costs a logon one wait, not one for each call or each request.
TEST_F(Locks, ACacheFileOrServiceTurnHeldThroughALogonDelaysItBySecondsOnly) {
  ClientService& service = startService();
  ASSERT_OK(login());
  enrol(provider(), kKey, 2048, "logon", kForLogon);
  releaseProviders();
  const Clock::duration free = logOn();
  {
    const HeldFileLock held(cacheFile());
    EXPECT_LT(logOn(), free + kTwoServiceWaits) << "with the cache file locked";
  }
  const size_t asked = service.state().requests.size();
  {
    const sim::HeldMutex turn(ClientService::kClientMutexName + sandbox.id(), ClientService::kOrdinaryUser);
    EXPECT_LT(logOn(), free + kTwoServiceWaits) << "with the service's turn held";
  }
  EXPECT_EQ(service.state().requests.size(), asked) << "the service was asked while another client held its turn";
}

}  // namespace
}  // namespace support
