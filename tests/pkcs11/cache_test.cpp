/*
 * Tests the token cache, which keeps named values between calls in memory and, when public, also
 * in a file per card serial and account. Values are reached inside a transaction that begins and
 * ends with a card marker; a different marker at the beginning makes the old values vanish. The
 * fixture builds cache files byte by byte, so tests can plant valid or broken ones and compare
 * what the library wrote. Later tests replace Windows calls or allocations to see how the cache
 * behaves when the file is foreign, redirected or out of reach.
 */
#include "pkcs11/cache/cache.h"

#include <openssl/hmac.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "pkcs11/cache/cache_image.h"
#include "tests/pkcs11/token_fixture.h"
#include "tests/support/accounts.h"
#include "tests/support/import_replacement.h"
#include "tests/support/module_heap.h"
#include "tool/base/clock.h"

namespace vornik {
namespace {

namespace fs = std::filesystem;

constexpr CardMarker kMarker = {1};
constexpr CardMarker kNextMarker = {2};
const Bytes kVersion = {0x81, 0xA5, 0xF4, 0x2D};

// Lays out one record: two little-endian 32-bit lengths, the name with its closing zero, then the
// data. The name's length includes the zero, so "b" with "xy" gives 02 00 00 00 02 00 00 00 'b' 00
// 'x' 'y', 12 bytes. Only the lowest byte of each length is filled in, which limits names to 254
// bytes and data to 255.
Bytes record(std::string_view name, const Bytes& data) {
  const Bytes lengths = {static_cast<uint8_t>(name.size() + 1), 0, 0, 0, static_cast<uint8_t>(data.size()), 0, 0, 0};
  return lengths + text(name) + Bytes{0} + data;
}

class CacheTest : public CoreTest {
 protected:
  // A cache as a process of its own would have it, in a transaction.
  TOKEN_CACHE open(const CardMarker& marker = kMarker, bool pub = true) const {
    // The serial is taken from the fixture at this moment, so a test that changes it must do so
    // before opening.
    TOKEN_CACHE cache;
    vkCacheInit(cache, pub, serial);
    ignoreStatus(vkCacheBeginTransaction(cache, marker));
    return cache;
  }

  // Ends one transaction and begins the next. The end always uses kMarker, so passing another
  // marker imitates a card that changed between the two calls.
  static void nextCall(TOKEN_CACHE& cache, const CardMarker& marker = kMarker) {
    EXPECT_EQ(vkCacheEndTransaction(cache, kMarker), kOk);
    ignoreStatus(vkCacheBeginTransaction(cache, marker));
  }

  // Builds a whole file: 4 bytes of version, 20 bytes of HMAC-SHA1, then the image. The key is the
  // marker followed by the serial, and the byte 0x02 goes into the MAC without being stored. A
  // file is therefore valid for one card in one state only.
  Bytes fileOf(const Bytes& image) const {
    const Bytes key = toBytes(kMarker) + toBytes(serial);
    const Bytes message = Bytes{0x02} + image;
    Bytes mac(20);
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), message.data(), message.size(), mac.data(), nullptr);
    return kVersion + mac + image;
  }

  // The stream is a temporary, so the file is complete and closed before the next statement opens
  // a cache.
  void plant(const Bytes& contents) const { std::ofstream(path, std::ios::binary) << asText(contents); }
  Bytes stored() const {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  CardSerial serial = serialOf("1234");
  // Computed once from the first serial; it does not follow a later change of the serial.
  const fs::path path = platform.cacheFolder() / ("1234_" + support::processAccount() + ".cache");
};

// Names are compared without regard to case. The key "z_AB" sorts ahead of "middle" in the
// descending order, so adding it shifts the value already there, which must still be found.
TEST_F(CacheTest, BothCachesKeepReplaceAndClearValues) {
  for (const bool pub : {true, false}) {
    SCOPED_TRACE(pub ? "public" : "private");
    TOKEN_CACHE cache = open(kMarker, pub);
    cacheSetU32(cache, "middle", 7);
    EXPECT_EQ(cacheGetU32(cache, "MIDDLE"), 7U);
    cacheSet(cache, CacheKey("z_%X", 0xAB), text("moves the others"));
    cacheSet(cache, "empty", {});
    EXPECT_EQ(cacheGetU32(cache, "MIDDLE"), 7U);
    EXPECT_TRUE(cacheHas(cache, "z_ab"));
    EXPECT_TRUE(cacheHas(cache, "empty"));

    cacheSet(cache, "Middle", text("12345678"));
    // The value is now eight bytes long, so it is no longer a 32-bit number. The buffer of four is
    // refused below, but the length needed is still reported.
    EXPECT_EQ(cacheGetU32(cache, "middle"), std::nullopt);
    ByteArray<4> small{};
    size_t length = 0;
    EXPECT_EQ(vkCacheGet(cache, "middle", small, length), kErrBufferTooSmall);
    EXPECT_EQ(length, 8U);

    cacheClear(cache, "middle");
    EXPECT_EQ(vkCacheGet(cache, "middle", small, length), kErrNotFound);
    // Clearing a name that is not there counts as success.
    EXPECT_EQ(vkCacheClear(cache, "middle"), kOk);
    EXPECT_TRUE(cacheHas(cache, "z_AB"));
  }
}

// Outside a transaction each of these calls is refused, and so is a second begin inside one. The
// value outlives the end of its transaction and is dropped when the next one begins with another
// marker.
TEST_F(CacheTest, ValuesNeedATransactionAndLastAsLongAsTheMarker) {
  TOKEN_CACHE cache = open(kMarker, false);
  cacheSetByte(cache, "a", 1);
  EXPECT_EQ(vkCacheBeginTransaction(cache, kMarker), kErrWrongState);
  ASSERT_EQ(vkCacheEndTransaction(cache, kMarker), kOk);

  Buffer value;
  EXPECT_EQ(vkCacheGet(cache, "a", value), kErrWrongState);
  EXPECT_EQ(vkCacheSet(cache, "a", value), kErrWrongState);
  EXPECT_EQ(vkCacheUpdate(cache), kErrWrongState);
  EXPECT_EQ(vkCacheEndTransaction(cache, kMarker), kErrWrongState);

  ASSERT_EQ(vkCacheBeginTransaction(cache, kMarker), kOk);
  EXPECT_TRUE(cacheHas(cache, "a"));
  nextCall(cache, kNextMarker);
  EXPECT_FALSE(cacheHas(cache, "a"));
  EXPECT_FALSE(fs::exists(path)) << "the private cache has no file";
}

// The second file is shorter than the first: 24 + 11 + 12 = 47 bytes after 24 + 36 = 60. Without
// truncation, 13 old bytes would remain at the end. The flush writes in the middle of the
// transaction.
TEST_F(CacheTest, FileHoldsTheRecordsInDescendingOrderAndNoStaleTail) {
  TOKEN_CACHE cache = open();
  for (const char* name : {"b", "A", "c"}) cacheSet(cache, name, text("xy"));
  nextCall(cache);
  EXPECT_EQ(stored(), fileOf(record("c", text("xy")) + record("b", text("xy")) + record("A", text("xy"))));

  cacheSet(cache, "b", text("z"));
  cacheClear(cache, "c");
  ASSERT_EQ(vkCacheFlushPersistentData(cache, kMarker), kOk);
  EXPECT_EQ(stored(), fileOf(record("b", text("z")) + record("A", text("xy"))));
}

TEST_F(CacheTest, AnotherProcessStartsWarmAndPicksUpChanges) {
  TOKEN_CACHE first = open();
  cacheSetByte(first, "a", 1);
  nextCall(first);
  TOKEN_CACHE second = open();
  EXPECT_EQ(cacheGetByte(second, "a"), 1);

  cacheSetByte(first, "a", 2);
  nextCall(first);
  toolSleepMs(80);
  // The second cache still holds the old 1 when its transaction ends. It changed nothing itself,
  // so that end must not overwrite the newer file; the following begin then picks up the 2.
  nextCall(second);
  EXPECT_EQ(cacheGetByte(second, "a"), 2);
}

// "a" and "A" are one name to the cache, so this image holds the same value many times over.
// Removing a single record would just uncover the next one.
TEST_F(CacheTest, ClearingTheLastValueDoesNotBringItBackFromTheFile) {
  Bytes image = record("a", {1}) + record("A", {2});
  while (2 * image.size() <= kMaxCacheImageSize) image = image + image;  // too many to remove one by one
  plant(fileOf(image));
  TOKEN_CACHE cache = open();
  ASSERT_TRUE(cacheHas(cache, "a"));
  cacheClear(cache, "a");
  EXPECT_FALSE(cacheHas(cache, "a"));
}

TEST_F(CacheTest, UpdateDeletesTheFileOnceAndTheEndWritesItForTheNewMarker) {
  plant(fileOf(record("a", {1})));
  TOKEN_CACHE cache = open();
  ASSERT_EQ(vkCacheUpdate(cache), kOk);
  EXPECT_FALSE(fs::exists(path));
  // A new file is planted within the same transaction to show that a second update leaves it
  // alone.
  plant(fileOf({}));
  ASSERT_EQ(vkCacheUpdate(cache), kOk);
  EXPECT_TRUE(fs::exists(path));

  cacheSetByte(cache, "b", 2);
  // The end stores the values from memory, including "a", whose file was deleted, under the new
  // marker. A cache opened with the old marker then finds a MAC that does not fit, starts empty
  // and deletes the file.
  ASSERT_EQ(vkCacheEndTransaction(cache, kNextMarker), kOk);
  TOKEN_CACHE later = open(kNextMarker);
  EXPECT_EQ(cacheGetByte(later, "a"), 1);
  TOKEN_CACHE stale = open(kMarker);
  EXPECT_FALSE(cacheHas(stale, "a"));
  EXPECT_FALSE(fs::exists(path));
}

// Apart from the first case, the files marked for deletion carry a correct MAC, so the record
// parser itself has to reject them. One bad record spoils the whole file: "a" is intact in front
// of it and still must not be served. Files without a complete 24-byte header are not taken for
// cache files and stay where they are.
TEST_F(CacheTest, BadFilesGiveAnEmptyCache) {
  const Bytes good = record("a", {1});
  Bytes damaged = fileOf(good);
  // The last byte belongs to the data, so the records still parse and only the MAC gives the
  // change away.
  damaged.back() ^= 1;
  const struct {
    const char* what;
    Bytes contents;
    bool deleted;
  } cases[] = {
      {"damaged", damaged, true},
      {"name past the end", fileOf(good + Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}), true},
      {"lengths that wrap", fileOf(good + Bytes{2, 0, 0, 0, 0xF6, 0xFF, 0xFF, 0xFF, 'b', 0}), true},
      {"name without an end", fileOf(good + Bytes{1, 0, 0, 0, 0, 0, 0, 0, 'b'}), true},
      {"no name", fileOf(good + Bytes(8)), true},
      {"stray byte", fileOf(good + Bytes{0}), true},
      {"too large", fileOf(good + Bytes{2, 0, 0, 0, 0, 0, 0x40, 0, 'b', 0} + Bytes(kMaxCacheImageSize)), true},
      {"short header", kVersion + Bytes(19), false},
      {"another format", text("not a cache file, whatever its name says"), false},
  };
  for (const auto& [what, contents, deleted] : cases) {
    SCOPED_TRACE(what);
    plant(contents);
    TOKEN_CACHE cache = open();
    EXPECT_FALSE(cacheHas(cache, "a"));
    EXPECT_EQ(fs::exists(path), !deleted);
  }

  // The last case left its file in place. Its contents must also survive a cache that has
  // something to store, and the end reports that it could not.
  const Bytes foreign = stored();
  TOKEN_CACHE cache = open();
  cacheSetByte(cache, "a", 1);
  EXPECT_EQ(vkCacheEndTransaction(cache, kMarker), kErrUnexpected);
  EXPECT_EQ(stored(), foreign);
}

// Fails the first allocation, then the second, and so on, until a round finishes without reaching
// the failing one. Whatever fails, a changed value may be new or missing but never the old one,
// and a cleared value must not return.
TEST_F(CacheTest, NoFailingAllocationLeavesAnOldValueBehind) {
  const support::ModuleHeap heap(support::thisProgram());
  for (const bool pub : {true, false}) {
    bool failed = true;
    for (int n = 1; failed; ++n) {
      SCOPED_TRACE(testing::Message() << "allocation " << n << (pub ? ", public" : ", private"));
      TOKEN_CACHE cache = open(kMarker, pub);
      for (const char* key : {"changed", "cleared", "other"}) cacheSetByte(cache, key, 1);
      nextCall(cache);
      // Dropping the memory makes the public cache load its file again, so those allocations are
      // tested too. The private cache has no file, and freeing it would lose the values.
      if (pub) vkCacheFree(cache);

      heap.failAt(n);
      cacheSetByte(cache, "changed", 2);
      cacheClear(cache, "cleared");
      ignoreStatus(vkCacheEndTransaction(cache, kMarker));
      // Must be read before failAt(0) ends the failure, and decides whether there is another
      // round.
      failed = heap.hasFailed();
      heap.failAt(0);

      // Makes the check below read the file, where an old value could have stayed behind.
      if (pub) vkCacheFree(cache);
      ignoreStatus(vkCacheBeginTransaction(cache, kMarker));
      EXPECT_NE(cacheGetByte(cache, "changed"), 1);
      EXPECT_FALSE(cacheHas(cache, "cleared"));
    }
  }
}

// These serials would climb out of the folder, name a stream of another file, or hit a Windows
// device name. The cache must go on working in memory, report that nothing was stored, and create
// or delete no file, neither under the plain name nor under the one with the account.
TEST_F(CacheTest, SerialCannotSteerThePath) {
  const fs::path outside = platform.folder() / "x.cache";
  std::ofstream(outside) << "kept";
  for (const char* hostile : {"..\\x", "../x", "..\\y", "a:stream", "nul", "COM1"}) {
    SCOPED_TRACE(hostile);
    serial = serialOf(hostile);
    TOKEN_CACHE cache = open();
    ASSERT_EQ(vkCacheUpdate(cache), kOk);
    cacheSetByte(cache, "a", 1);
    EXPECT_EQ(vkCacheFlushPersistentData(cache, kMarker), kErrUnexpected);
    EXPECT_TRUE(cacheHas(cache, "a"));
  }
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(platform.folder() / "y.cache"));
  EXPECT_TRUE(fs::is_empty(platform.cacheFolder()));
  EXPECT_FALSE(fs::exists(platform.folder() / ("y_" + support::processAccount() + ".cache")));
}

// Global because the replacement has to match CreateFileA exactly and cannot be given any context.
std::string junctionTarget;

// Ignores the path asked for and opens the target, as a junction in the folder would. The library
// sees an ordinary success and can notice the detour only from the handle. The real function is
// looked up so that the call does not come back here.
HANDLE WINAPI openThroughJunction(LPCSTR, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                                  DWORD flags, HANDLE model) {
  const auto real = support::realFunction<decltype(CreateFileA)>("kernel32.dll", "CreateFileA");
  return real(junctionTarget.c_str(), access, share, security, disposition, flags, model);
}

TEST_F(CacheTest, FileThatAJunctionLeadsToIsNeitherWrittenNorDeleted) {
  // Same file name, one folder higher, so comparing the name alone would not reveal the
  // difference.
  junctionTarget = (platform.folder() / path.filename()).string();
  std::ofstream(junctionTarget).close();
  {
    const support::ImportReplacement junction(support::thisProgram(), "CreateFileA", openThroughJunction);
    TOKEN_CACHE cache = open();
    ASSERT_EQ(vkCacheUpdate(cache), kOk);
    cacheSetByte(cache, "a", 1);
    EXPECT_EQ(vkCacheEndTransaction(cache, kMarker), kErrUnexpected);
  }
  EXPECT_TRUE(fs::exists(junctionTarget) && fs::is_empty(junctionTarget));
}

// The image cannot be read while the value is being cleared, so the record cannot simply be taken
// out. Once the image is readable again, the value must still be gone.
TEST_F(CacheTest, PrivateValueThatCouldNotBeReachedStaysCleared) {
  TOKEN_CACHE cache = open(kMarker, false);
  cacheSetByte(cache, "a", 1);
  // Reaches the raw pointer inside its holder, which works only while that pointer is the holder's
  // first member.
  PROTECTED_BUFFER* const image = *reinterpret_cast<PROTECTED_BUFFER**>(&cache.protectedImage);
  ++image->plainSize;  // it cannot be deciphered, for the time being
  cacheClear(cache, "a");
  // Clearing may have released the image, so the pointer is used only if the cache still holds it.
  if (cache.protectedImage) --image->plainSize;
  EXPECT_FALSE(cacheHas(cache, "a"));
}

// With the file switched off, a valid planted file is neither read nor rewritten, and ending the
// transaction still succeeds.
TEST_F(CacheTest, DisabledPublicCacheWorksInMemory) {
  platform.set("General", "EnablePubCache", 0);
  const Bytes planted = fileOf(record("a", {1}));
  plant(planted);
  TOKEN_CACHE cache = open();
  EXPECT_FALSE(cacheHas(cache, "a"));
  cacheSetByte(cache, "b", 2);
  EXPECT_TRUE(cacheHas(cache, "b"));
  ASSERT_EQ(vkCacheEndTransaction(cache, kMarker), kOk);
  EXPECT_EQ(stored(), planted);
}

// The writer stores the MAC first and the data later. A reader that got in between would find a
// MAC without its image and reject the file, so it has to wait until the writer closes it.
TEST_F(CacheTest, ReaderWaitsForTheWriterThatHoldsTheFile) {
  const Bytes image = record("a", {1});
  CacheMac mac{};
  copyPadded(ByteView(fileOf(image)).subspan(kVersion.size()), mac);

  std::atomic<bool> found = false;
  // Declared outside the block so that the file is closed before the thread is joined. Joining
  // while the file is held would leave the reader waiting for it.
  std::jthread other;
  {
    const CacheFile file = cacheFileOpen(serial, true);
    ASSERT_EQ(cachePersistentWriteMac(file, mac), kOk);
    other = std::jthread([&] {
      TOKEN_CACHE cache = open();
      found = cacheHas(cache, "a");
    });
    toolSleepMs(100);
    ASSERT_EQ(cachePersistentWriteData(file, image), kOk);
  }
  other.join();
  EXPECT_TRUE(found);
}

// What the library asked Windows for when it opened a file of the cache folder.
struct Opening {
  std::string name;  // of the file, without its folder
  DWORD access = 0;
  DWORD disposition = 0;
  std::map<std::string, ACCESS_MASK> rights{};  // that a file which the opening makes would have

  bool operator==(const Opening&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Opening& opening) {
    out << opening.name << " access 0x" << std::hex << opening.access << " disposition " << opening.disposition;
    for (const auto& [account, rights] : opening.rights) out << " " << account << ":0x" << rights;
    return out << std::dec;
  }
};
std::vector<Opening> openings;

HANDLE WINAPI recordOpening(LPCSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                            DWORD flags, HANDLE model) {
  const fs::path file(path);
  if (file.parent_path().filename() == "Vornik.cache") {
    Opening& opening = openings.emplace_back(Opening{file.filename().string(), access, disposition});
    // An opening that cannot create a file has no rights to record, so the map stays empty, as
    // readOnly() expects.
    if (disposition != OPEN_EXISTING)
      opening.rights = support::accessList(security ? security->lpSecurityDescriptor : nullptr);
  }
  const auto real = support::realFunction<decltype(CreateFileA)>("kernel32.dll", "CreateFileA");
  return real(path, access, share, security, disposition, flags, model);
}

// On Windows a file that one account makes cannot be opened for writing by another, and one that all accounts could
// change would serve each of them what any other wrote.
TEST_F(CacheTest, EachAccountHasAFileOfItsOwnThatOnlyItMayOpen) {
  // READ_CONTROL is what Windows requires for reading a file's owner through its handle.
  constexpr DWORD kReading = GENERIC_READ | READ_CONTROL;
  constexpr DWORD kWriting = GENERIC_READ | GENERIC_WRITE | READ_CONTROL;
  // The expected opening for writing, with the access list of a new file. S-1-5-18 is the local
  // system, S-1-5-32-544 the administrators and S-1-15-2-1 all app packages, which may just read.
  // Apart from these, the account itself is the only one listed.
  const auto ownFile = [](const std::string& account) {
    return Opening{"1234_" + account + ".cache",
                   kWriting,
                   OPEN_ALWAYS,
                   {{"protected", 0},
                    {"S-1-5-18", FILE_ALL_ACCESS},
                    {"S-1-5-32-544", FILE_ALL_ACCESS},
                    {"S-1-15-2-1", FILE_GENERIC_READ},
                    {account, FILE_ALL_ACCESS}}};
  };
  const auto readOnly = [&](const std::string& account) {
    return Opening{"1234_" + account + ".cache", kReading, OPEN_EXISTING};
  };
  const support::ImportReplacement files(support::thisProgram(), "CreateFileA", recordOpening);

  openings.clear();
  {
    TOKEN_CACHE cache = open();
    cacheSetByte(cache, "a", 1);
    ASSERT_EQ(vkCacheEndTransaction(cache, kMarker), kOk);
    // Forgetting the values forces the next begin to read the file, which produces the read-only
    // opening checked below.
    vkCacheFree(cache);
    ASSERT_EQ(vkCacheBeginTransaction(cache, kMarker), kOk);
    EXPECT_EQ(cacheGetByte(cache, "a"), 1);
  }
  EXPECT_THAT(openings, testing::Contains(ownFile(support::processAccount())));
  EXPECT_THAT(openings, testing::Contains(readOnly(support::processAccount())));

  openings.clear();
  {
    const support::ImpersonatedCaller caller;
    const support::ImportReplacement account(support::thisProgram(), "GetTokenInformation",
                                             support::impersonationOfAnotherAccount);
    TOKEN_CACHE cache = open();
    EXPECT_FALSE(cacheHas(cache, "a")) << "what the process's account keeps for itself";
    cacheSetByte(cache, "b", 1);
    ignoreStatus(vkCacheEndTransaction(cache, kMarker));  // Wine makes the file the process's, which it then refuses
  }
  EXPECT_THAT(openings, testing::Contains(ownFile(support::kAnotherAccount)));
  EXPECT_THAT(openings, testing::Contains(readOnly(support::kAnotherAccount)));
  // While acting for another account, the library must not even try the file of the process's
  // account.
  for (const Opening& opening : openings)
    EXPECT_THAT(opening.name, testing::Not(testing::HasSubstr(support::processAccount())));
}

// Windows tells whom a file belongs to, and whom the thread acts for, through these calls.
BOOL WINAPI realTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, void* out, DWORD size, DWORD* length) {
  return support::realFunction<decltype(GetTokenInformation)>("advapi32.dll", "GetTokenInformation")(token, kind, out,
                                                                                                     size, length);
}
DWORD WINAPI realSecurityInfo(HANDLE object, SE_OBJECT_TYPE type, SECURITY_INFORMATION which, PSID* owner, PSID* group,
                              PACL* list, PACL* labels, PSECURITY_DESCRIPTOR* descriptor) {
  return support::realFunction<decltype(GetSecurityInfo)>("advapi32.dll", "GetSecurityInfo")(
      object, type, which, owner, group, list, labels, descriptor);
}

// Everyone may write into the folder, and a file that another account made under this account's name could say
// anything under a valid MAC.
TEST_F(CacheTest, FileThatAnotherAccountOwnsIsNeitherBelievedNorChangedNorDeleted) {
  // The first case fakes the owner of the file, the second the account that the thread acts for.
  // Either way the owner and the caller differ, although name and MAC are right.
  const struct {
    const char* what;
    std::string account;  // whose name the file has
    decltype(&GetTokenInformation) tokenInformation;
    decltype(&GetSecurityInfo) securityInfo;
  } cases[] = {
      {"made by another account", support::processAccount(), realTokenInformation, support::filesOfAnotherAccount},
      {"made by this process, for a caller of another account", support::kAnotherAccount,
       support::impersonationOfAnotherAccount, realSecurityInfo},
  };
  for (const auto& [what, account, tokenInformation, securityInfo] : cases) {
    SCOPED_TRACE(what);
    const fs::path theirs = platform.cacheFolder() / ("1234_" + account + ".cache");
    const Bytes planted = fileOf(record("a", {1}));
    std::ofstream(theirs, std::ios::binary) << asText(planted);
    {
      const support::ImpersonatedCaller caller;
      const support::ImportReplacement token(support::thisProgram(), "GetTokenInformation", tokenInformation);
      const support::ImportReplacement owner(support::thisProgram(), "GetSecurityInfo", securityInfo);
      TOKEN_CACHE cache = open();
      EXPECT_FALSE(cacheHas(cache, "a"));
      ASSERT_EQ(vkCacheUpdate(cache), kOk);
      cacheSetByte(cache, "b", 2);
      EXPECT_EQ(vkCacheEndTransaction(cache, kMarker), kErrUnexpected);
    }
    // Read after the replacements are gone. Equal contents show that neither the update deleted
    // the file nor the end of the transaction rewrote it.
    std::ifstream file(theirs, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(file), {}), planted);
  }
}

// The name without an account is the older, shared form. Reading leaves that file alone; it is
// removed once the account has stored a file of its own.
TEST_F(CacheTest, FileThatAllAccountsSharedGoesWhenItsAccountMakesItsOwn) {
  const fs::path shared = platform.cacheFolder() / "1234.cache";
  std::ofstream(shared, std::ios::binary) << asText(fileOf(record("a", {1})));
  TOKEN_CACHE cache = open();
  EXPECT_FALSE(cacheHas(cache, "a")) << "nobody reads it any more";
  EXPECT_TRUE(fs::exists(shared));
  cacheSetByte(cache, "b", 2);
  ASSERT_EQ(vkCacheEndTransaction(cache, kMarker), kOk);
  EXPECT_FALSE(fs::exists(shared));
  EXPECT_TRUE(fs::exists(path));
}

}  // namespace
}  // namespace vornik
