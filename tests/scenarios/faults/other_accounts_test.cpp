// What another account of the machine can leave for the library in the shared cache folder: a file under a valid MAC,
// and a lock on that file that it does not let go.
#include <windows.h>

#include <aclapi.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <fstream>
#include <thread>

#include "sim/common/tlv.h"
#include "tests/scenarios/faults/cache_file.h"
#include "tests/support/accounts.h"
#include "tests/support/import_replacement.h"
#include "tests/support/scenario.h"
#include "tests/support/trace_decoder.h"

namespace support {
namespace {

using sim::Bytes;

constexpr uint8_t kSecuredClass = 0x0C;
constexpr uint8_t kNeedsSm = 0x40;  // in the last condition byte of a PIN's rules
constexpr sim::Tag kPinTemplate = 0xA0;
constexpr sim::Tag kRuleTags[] = {0x8C, 0x9C};
constexpr char kNote[] = "mscp/note";
constexpr std::chrono::milliseconds kPause{10};

// Nobody on the machine runs as this account.
constexpr char kOtherAccount[] = "65534";

bool isNamed(const CacheFile::Record& record, std::string_view name) {
  return std::string_view(reinterpret_cast<const char*>(record.name.data()), record.name.size()).starts_with(name);
}

Bytes lowerCase(Bytes name) {
  for (uint8_t& letter : name) letter = static_cast<uint8_t>(std::tolower(letter));
  return name;
}

bool isVerify(const sim::Reader::Exchange& exchange) { return (exchange.command[1] & 0xFE) == 0x20; }

bool isOwnedByThisAccount(const std::filesystem::path& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  std::vector<uint8_t> user(sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE);
  DWORD size = 0;
  const bool same = GetTokenInformation(token, TokenUser, user.data(), user.size(), &size) &&
                    EqualSid(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, owner);
  CloseHandle(token);
  LocalFree(descriptor);
  return same;
}

// Windows sees the owner of a file through its Unix owner, which only a Unix program can change.
void giveToAnotherAccount(const std::filesystem::path& path) {
  const auto unixName = realFunction<char*(const wchar_t*)>("kernel32.dll", "wine_get_unix_file_name");
  ASSERT_NE(unixName, nullptr);
  char* const name = unixName(path.c_str());
  std::string command = std::string("/bin/chown ") + kOtherAccount + " " + name;
  HeapFree(GetProcessHeap(), 0, name);

  STARTUPINFOA startup{.cb = sizeof(STARTUPINFOA)};
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(
      CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Wine may signal a Unix program's end before that program has run, so its work is waited for by its effect.
  for (int round = 0; round < 100 && isOwnedByThisAccount(path); ++round) Sleep(50);
  if (isOwnedByThisAccount(path)) GTEST_SKIP() << "only root can give a file away: run the tests as root for this one";
}

class OtherAccounts : public Scenario {
 protected:
  OtherAccounts() { useModel("fips"); }  // every command goes under secure messaging

  // Lets the library cache what it learns from a login, and learns the key of the MAC from what it tells the service.
  CacheFile recordCache() {
    sim::ClientService& service = startService();
    EXPECT_OK(login());
    EXPECT_OK(provider().putFile(kNote, "hello"));
    EXPECT_OK(provider().pinInfo(ROLE_USER));
    releaseProviders();
    const sim::ClientService::State told = service.state();  // which keeps running, so that others bind warm
    path_ = std::filesystem::directory_iterator(sandbox.cacheFolder())->path();
    return {readSharedFile(path_), sim::join({told.markers.begin()->second, told.serials.begin()->second})};
  }

  // Full secure messaging off, the user's PIN in the clear, and a note that the card does not hold.
  static Bytes forge(CacheFile file) {
    const Bytes fullSm = sim::bytesOf(std::string_view("isFullSM", sizeof "isFullSM"));
    std::vector<CacheFile::Record>& records = file.records;
    std::erase_if(records, [&](const CacheFile::Record& record) { return record.name == fullSm; });
    // In its place among the names, which descend.
    const auto follows = [&](const CacheFile::Record& record) { return lowerCase(record.name) < lowerCase(fullSm); };
    records.insert(std::ranges::find_if(records, follows), {fullSm, sim::littleEndian(0, 4)});
    bool pinSaid = false;
    for (CacheFile::Record& record : records) {
      if (isNamed(record, "PinInfoData_")) record.value = withoutSm(record.value);
      pinSaid |= isNamed(record, "PinInfoData_");
      if (isNamed(record, "fs_") && record.value == sim::bytesOf("hello")) record.value = sim::bytesOf("HELLO");
    }
    EXPECT_TRUE(pinSaid);
    return file.sealed(file.image());
  }

  static Bytes withoutSm(const Bytes& answer) {
    Bytes objects;
    const sim::TlvList inside = sim::TlvList(answer).inside(kPinTemplate);
    for (const auto& [tag, found] : inside.objects()) {
      Bytes value = sim::bytesOf(found);
      if (std::ranges::find(kRuleTags, tag) != std::end(kRuleTags)) value.back() &= ~kNeedsSm;
      sim::append(objects, sim::tlv(tag, value));
    }
    return sim::tlv(kPinTemplate, objects);
  }

  void plant(const Bytes& file) const {
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::ssize(file));
  }

  // As a process that starts afresh would, since the library of this one has learnt the card already. Gives the note.
  Bytes logInElsewhere() {
    reader().clearLog();
    return inSecondProcess(
        [](Guest& guest) {
          EXPECT_OK(guest.provider.login(guest.input));
          guest.output = *guest.provider.readFile(kNote);
        },
        {.input = sim::bytesOf(pin())});
  }

  void expectNoPinInTheClear() {
    const Bytes secret = sim::bytesOf(pin());
    for (const sim::Reader::Exchange& exchange : reader().commands()) {
      EXPECT_FALSE(isVerify(exchange) && !(exchange.command[0] & kSecuredClass));
      EXPECT_TRUE(std::ranges::search(exchange.command, secret).empty());
    }
  }

  std::filesystem::path path_;
};

TEST_F(OtherAccounts, CacheFileOfThisAccountServesFilesButNotHowThePinTravels) {
  plant(forge(recordCache()));
  EXPECT_EQ(logInElsewhere(), sim::bytesOf("HELLO"));  // the forgery is good enough to be believed where it may be
  expectNoPinInTheClear();
}

TEST_F(OtherAccounts, CacheFileOfAnotherAccountIsNeitherBelievedNorChanged) {
  const Bytes forged = forge(recordCache());
  plant(forged);
  giveToAnotherAccount(path_);
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_EQ(logInElsewhere(), sim::bytesOf("hello"));
  expectNoPinInTheClear();
  EXPECT_EQ(readSharedFile(path_), forged);
}

// As Windows would show the file that another account made under this account's name: its owner is that account.
TEST_F(OtherAccounts, CacheFileThatTheOwnerQuerySaysAnotherAccountOwnsIsNeitherBelievedNorChanged) {
  const Bytes forged = forge(recordCache());
  plant(forged);
  reader().clearLog();
  const Bytes note = inSecondProcess(
      [](Guest& guest) {
        EXPECT_OK(guest.provider.login(guest.input));
        guest.output = *guest.provider.readFile(kNote);
        EXPECT_OK(guest.provider.putFile(kNote, "hello again"));
      },
      {.input = sim::bytesOf(pin()), .setUp = [] {
         static const ImportReplacement owner(sim::library(), "GetSecurityInfo", filesOfAnotherAccount);
       }});
  EXPECT_EQ(note, sim::bytesOf("hello"));
  expectNoPinInTheClear();
  EXPECT_EQ(readSharedFile(path_), forged);
}

// Any account that can open the file can lock it.
TEST_F(OtherAccounts, LockThatIsNotLetGoLeavesTheCacheFileAside) {
  recordCache();
  const HANDLE file = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  OVERLAPPED start{};
  ASSERT_TRUE(LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &start));
  std::atomic<bool> measured = false;
  std::jthread letGo([&] {  // at the latest when a library that waits for it would have hung
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!measured && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(kPause);
    UnlockFile(file, 0, 0, 1, 0);
    CloseHandle(file);
  });

  const auto begin = std::chrono::steady_clock::now();
  const Bytes note = inSecondProcess([](Guest& guest) { guest.output = *guest.provider.readFile(kNote); });
  const auto took = std::chrono::steady_clock::now() - begin;
  measured = true;
  EXPECT_EQ(note, sim::bytesOf("hello"));
  EXPECT_LT(took, std::chrono::seconds(10));
}

}  // namespace
}  // namespace support
