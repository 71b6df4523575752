// The kernel objects that the library waits for: nobody but the process's own accounts may take its readers' mutexes,
// and whatever other accounts make or hold of the client service's keeps no card operation waiting for ever.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "sim/foreign_objects.h"
#include "tests/support/certificates.h"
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

constexpr const char* kContainer = "S-1-15-2-1-2-3-4-5-6-7";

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

std::string textOf(PSID sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) sim::throwWindowsError("a SID");
  const std::string copy = text;
  LocalFree(text);
  return copy;
}

std::string processAccount() {
  HANDLE opened = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened);
  const sim::Handle token = sim::own(opened, "the process's token");
  alignas(TOKEN_USER) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenUser, user, sizeof user, &size)) sim::throwWindowsError("TokenUser");
  return textOf(reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
}

// The name that the library gives the mutex of a reader in this process.
std::string mutexName(const sim::Reader& reader) {
  std::string name = std::to_string(GetCurrentProcessId()) + "_" + reader.name();
  std::ranges::replace(name, '\\', '_');
  return R"(Global\)" + name;
}

// Each account to which the mutex's access list gives rights, and the rights, as Windows reads them back.
std::map<std::string, ACCESS_MASK> accessList(const std::string& name) {
  const sim::Handle mutex = sim::own(OpenMutexA(READ_CONTROL, FALSE, name.c_str()), name.c_str());
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (const DWORD error = GetSecurityInfo(mutex.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                          &list, nullptr, &descriptor);
      error != ERROR_SUCCESS) {
    sim::throwWindowsError("GetSecurityInfo", error);
  }
  const std::unique_ptr<void, decltype(&LocalFree)> owner(descriptor, &LocalFree);
  std::map<std::string, ACCESS_MASK> rights;
  if (list == nullptr) return {{"everyone, for want of a list", GENERIC_ALL}};
  for (DWORD index = 0; index < list->AceCount; ++index) {
    void* entry = nullptr;
    GetAce(list, index, &entry);
    const auto* const allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    rights[textOf(const_cast<DWORD*>(&allowed->SidStart))] |= allowed->Mask;
  }
  return rights;
}

// The library's token, as that of a process in the app container kContainer.
BOOL WINAPI inAppContainer(HANDLE token, TOKEN_INFORMATION_CLASS kind, void* out, DWORD size, DWORD* length) {
  static const PSID container = [] {
    PSID sid = nullptr;
    ConvertStringSidToSidA(kContainer, &sid);
    return sid;
  }();
  if (kind == TokenIsAppContainer && size >= sizeof(DWORD)) {
    *static_cast<DWORD*>(out) = TRUE;
    *length = sizeof(DWORD);
    return TRUE;
  }
  if (kind != TokenAppContainerSid) return tokenInformation(token, kind, out, size, length);
  *length = static_cast<DWORD>(sizeof(TOKEN_APPCONTAINER_INFORMATION) + GetLengthSid(container));
  if (size < *length) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* const information = static_cast<TOKEN_APPCONTAINER_INFORMATION*>(out);
  information->TokenAppContainer = information + 1;
  CopySid(GetLengthSid(container), information->TokenAppContainer, container);
  return TRUE;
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

TEST_F(Locks, AReadersMutexOpensForTheProcessesAccountSystemAdministratorsAndItsAppContainerOnly) {
  const std::map<std::string, ACCESS_MASK> ours = {
      {"S-1-5-18", MUTEX_ALL_ACCESS}, {"S-1-5-32-544", MUTEX_ALL_ACCESS}, {processAccount(), MUTEX_ALL_ACCESS}};
  provider();
  EXPECT_EQ(accessList(mutexName(reader())), ours);

  sim::Reader& sandboxed = addReader(model());
  {
    const ImportReplacement token(library(), "GetTokenInformation", &inAppContainer);
    newProvider(sandboxed);
  }
  auto withContainer = ours;
  withContainer[kContainer] = MUTEX_ALL_ACCESS;
  EXPECT_EQ(accessList(mutexName(sandboxed)), withContainer);

  // Made as the process, the caller whom the thread impersonates is its caller again afterwards.
  ASSERT_TRUE(ImpersonateSelf(SecurityImpersonation));
  newProvider(addReader(model()));
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
  CloseHandle(token);
  RevertToSelf();
}

TEST_F(Locks, AReadersMutexThatAnotherAccountMadeFirstIsRefusedAndNotWaitedFor) {
  const sim::HeldMutex squatter(mutexName(reader()), ClientService::kOrdinaryUser);
  sim::Provider& context = connect();
  sim::ResultCode status = SCARD_S_SUCCESS;
  mustFinish([&] { status = context.acquire(); });
  EXPECT_NE(status, sim::ResultCode(SCARD_S_SUCCESS));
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
