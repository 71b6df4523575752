/*
 * Exercises `ProtectedBuffer`, its views and the `protBuf` calls beneath them, with the system's
 * memory protection replaced by an XOR that can be seen and made to fail. The replacement enters
 * through `GetProcAddress`, so the tests can read the stored bytes and know what they should be.
 * Other tests take away page locking, the heap or single functions to reach the fallbacks. Damage,
 * misuse and page release are covered as well.
 */
#include "crypto/protected_buffer.h"

#include <windows.h>

#include <set>
#include <string_view>

#include "tests/crypto/fixture.h"
#include "tests/support/import_replacement.h"

namespace vornik {
namespace {

using support::ImportReplacement;
using support::thisProgram;

// Wine's memory protection enciphers nothing. This one does, and fails on request.
struct Protection {
  // XOR undoes itself, so one function serves to protect and to unprotect.
  static constexpr uint8_t kMask = 0xA5;
  static inline bool fails = false;
  static inline std::set<std::string_view> missing;

  static BOOL WINAPI transform(uint8_t* data, DWORD size, DWORD scope) {
    // Like the real functions, takes only multiples of 16 bytes, and only scope 0, the same
    // process.
    if (fails || size % 16 != 0 || scope != 0) return FALSE;
    for (uint8_t& byte : MutableBytes(data, size)) byte ^= kMask;
    return TRUE;
  }
  static LONG WINAPI olderTransform(uint8_t* data, DWORD size, DWORD scope) {
    // The older functions return an NTSTATUS, where 0 is success and a negative value failure, and
    // not a BOOL.
    return transform(data, size, scope) ? 0 : -1;
  }

  static void* WINAPI find(HMODULE library, const char* function) {
    const std::string_view name = function;
    // Comes first, so a name listed as missing isn't answered by the matches below.
    if (missing.contains(name)) return nullptr;
    // The suffix fits both CryptProtectMemory and CryptUnprotectMemory; the prefix below fits
    // SystemFunction040 and 041.
    if (name.ends_with("rotectMemory")) return reinterpret_cast<void*>(transform);
    if (name.starts_with("SystemFunction04")) return reinterpret_cast<void*>(olderTransform);
    return reinterpret_cast<void*>(realFind(library, function));
  }

  static inline const auto realFind = support::realFunction<decltype(GetProcAddress)>("kernel32.dll", "GetProcAddress");
};

class ProtectedBufferTest : public testing::Test {
 protected:
  // Runs even when an ASSERT ends the test early, so a forced failure can't leak into the next
  // test.
  ~ProtectedBufferTest() override { Protection::fails = false; }

  static const uint8_t* addressOf(const ProtectedBuffer& buffer) {
    // The view closes on return, so the address is good for reading the enciphered bytes and not
    // the secret.
    ProtectedView view;
    EXPECT_EQ(view.open(buffer), kOk);
    return view.bytes().data();
  }

  static Bytes contentsOf(const ProtectedBuffer& buffer) {
    Buffer plain;
    EXPECT_EQ(buffer.copyTo(plain), kOk);
    return copyOf(plain);
  }

  static bool isMapped(const void* address) {
    MEMORY_BASIC_INFORMATION region{};
    return VirtualQuery(address, &region, sizeof region) && region.State == MEM_COMMIT;
  }

  // Declared before `buffer_` and so destroyed after it: the replacement is still in place when
  // the buffer goes.
  const ImportReplacement lookUp_{thisProgram(), "GetProcAddress", Protection::find};
  Seeded random_;
  const Bytes secret_ = random_.bytes(16);
  ProtectedBuffer buffer_;
};

TEST_F(ProtectedBufferTest, IsPaddedAndEncipheredWhileClosed) {
  for (const auto& [size, pad] : {std::pair{15, 1}, {16, 16}, {5000, 8}}) {
    const Bytes secret = random_.bytes(size);
    ASSERT_EQ(buffer_.assign(secret), kOk);
    EXPECT_EQ(contentsOf(buffer_), secret);

    // Padding fills up to a multiple of 16 and is never empty, each byte holding its count: 15
    // bytes get one 1, 16 get sixteen 16s, and 5000 get eight 8s.
    Bytes expected = sim::paddedTo(secret, size + pad, pad);
    xorBytes(expected, Bytes(expected.size(), Protection::kMask));
    EXPECT_EQ(copyOf({addressOf(buffer_), expected.size()}), expected);
  }
}

TEST_F(ProtectedBufferTest, AViewChangesItAndACopyIsApart) {
  ASSERT_EQ(buffer_.assign(secret_), kOk);
  ProtectedBuffer copy;
  ASSERT_EQ(copy.assign(buffer_), kOk);
  {
    // One buffer allows one open view. The block must end before the contents are read, since that
    // opens the buffer again.
    ProtectedView view, second;
    ASSERT_EQ(view.open(buffer_), kOk);
    EXPECT_EQ(second.open(buffer_), kErrWrongState);
    std::ranges::fill(view.bytes(), 7);
  }
  EXPECT_EQ(contentsOf(buffer_), Bytes(16, 7));
  EXPECT_EQ(contentsOf(copy), secret_);

  ASSERT_EQ(copy.assign(ByteView{}), kOk);
  EXPECT_FALSE(copy);
  EXPECT_EQ(ProtectedView().open(copy), kErrInvalidArgument);
}

TEST_F(ProtectedBufferTest, MisuseAndDamageGiveAStatus) {
  PROTECTED_BUFFER* raw = nullptr;
  PROTECTED_BUFFER stranger{};
  EXPECT_EQ(protBufCreate(0, raw), kErrInvalidArgument);
  // A structure that `protBufCreate` didn't make is refused.
  EXPECT_EQ(protBufDestroy(&stranger), kErrInvalidArgument);

  ASSERT_EQ(protBufCreateFromData(secret_, raw), kOk);
  EXPECT_EQ(protBufClose(raw), kErrWrongState);
  Bytes out(15);
  size_t length = 0;
  EXPECT_EQ(protBufGetData(raw, out, length), kErrBufferTooSmall);
  // The refused call still reports the size needed.
  EXPECT_EQ(length, 16U);

  MutableBytes plain;
  ASSERT_EQ(protBufOpen(raw, plain), kOk);
  ASSERT_EQ(protBufClose(raw), kOk);
  // The buffer is closed, so this changes enciphered bytes. Sixteen secret bytes carry sixteen of
  // padding, and byte 20 lies among them; its 16 deciphers to 17 and the next opening is refused.
  plain.data()[20] ^= 1;  // in the padding
  EXPECT_EQ(protBufOpen(raw, plain), kErrInvalidData);
  EXPECT_EQ(protBufDestroy(raw), kOk);
}

TEST_F(ProtectedBufferTest, ASecretThatCannotBeEncipheredAgainIsWiped) {
  ASSERT_EQ(buffer_.assign(secret_), kOk);
  Protection::fails = true;
  // A failed assignment must leave the old secret in place, as the view below shows.
  EXPECT_EQ(buffer_.assign(Bytes(4)), kErrInvalidData);
  Protection::fails = false;

  ProtectedView view;
  ASSERT_EQ(view.open(buffer_), kOk);
  const ByteView plain = view.bytes();
  EXPECT_EQ(copyOf(plain), secret_);
  Protection::fails = true;
  EXPECT_EQ(view.close(), kErrInvalidData);
  Protection::fails = false;
  // Plaintext that can't be enciphered again is wiped and not left in memory; opening is then
  // refused even though protection works again.
  EXPECT_TRUE(allBytesAre(plain, 0));
  EXPECT_EQ(view.open(buffer_), kErrWrongState);
}

TEST_F(ProtectedBufferTest, BlocksNeverOverlapAndTheirPagesGoWithTheLastOne) {
  std::array<std::pair<ProtectedBuffer, Bytes>, 12> slots;
  std::set<const uint8_t*> addresses;
  for (int round = 0; round < 2000; ++round) {
    auto& [buffer, contents] = slots[random_.below(slots.size())];
    // Reads a slot back just before replacing it, so a write by another slot that overlapped it
    // would show.
    ASSERT_EQ(buffer ? contentsOf(buffer) : Bytes(), contents);
    // Every eighth round draws up to 4200 bytes, which can exceed a 4096-byte page.
    contents = random_.bytes(1 + random_.below(round % 8 == 0 ? 4200 : 300));
    ASSERT_EQ(buffer.assign(contents), kOk);
    addresses.insert(addressOf(buffer));
  }
  const uint8_t* const last = addressOf(slots.back().first);
  // Shows that `isMapped` can answer true, so the count of 0 after the release means something.
  EXPECT_TRUE(isMapped(last));
  slots = {};
  EXPECT_EQ(std::ranges::count_if(addresses, isMapped), 0);
}

TEST_F(ProtectedBufferTest, TheHeapServesWhenNoPageCanBeLocked) {
  const ImportReplacement noLock(
      thisProgram(), "VirtualLock", +[](void*, SIZE_T) { return FALSE; });
  ASSERT_EQ(buffer_.assign(secret_), kOk);
  EXPECT_EQ(contentsOf(buffer_), secret_);

  // Page locking is still refused here, so with the heap gone too no memory is left to use.
  const ImportReplacement noHeap(
      thisProgram(), "HeapAlloc", +[](HANDLE, DWORD, SIZE_T) -> void* { return nullptr; });
  EXPECT_EQ(buffer_.assign(secret_), kErrNoMemory);
}

// The functions are looked up once, so each of these needs a process of its own.
TEST_F(ProtectedBufferTest, TheOlderFunctionsServeWhenTheNewerAreMissing) {
  const auto exitWithout = [&](std::set<std::string_view> missing) {
    Protection::missing = std::move(missing);
    // The last condition reads the stored byte itself: a round trip alone would also succeed with
    // no enciphering at all.
    const bool works = buffer_.assign(secret_) == kOk && contentsOf(buffer_) == secret_ &&
                       *addressOf(buffer_) == (secret_[0] ^ Protection::kMask);
    ExitProcess(works ? 0 : 2);
  };
  // Losing one of the newer pair is enough to need the older one. Below, each pair lacks a
  // function, so the child must report failure with 2.
  EXPECT_EXIT(exitWithout({"CryptUnprotectMemory"}), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(exitWithout({"CryptProtectMemory", "SystemFunction040"}), testing::ExitedWithCode(2), "");
}

}  // namespace
}  // namespace vornik
