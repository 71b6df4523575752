// The dialogs that open when a key is used whose role is not logged in.
#include <windows.h>

#include <gmock/gmock.h>
#include <objbase.h>
#include <wincred.h>

#include <thread>

#include "sim/md/md_card.h"
#include "tests/support/import_replacement.h"
#include "tests/support/latch.h"
#include "tests/support/scenario.h"
#include "tests/support/screen.h"

namespace support {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

constexpr PIN_ID kOwner = 3;
constexpr sim::KeySlot kKey{0, AT_SIGNATURE};
constexpr char kOwnersPin[] = "24681357";
constexpr char kPrompt[] = "Enter the Primary Card PIN.";

// Hands back just the status, so a test can compare a refusal directly. The 32 bytes of data are
// the length of a SHA-256 digest.
sim::ResultCode signWith(sim::Provider& provider) {
  return provider.sign(kKey, sim::Hash::kSha256, sim::Bytes(32, 0x5A)).status;
}

// Leaves a key of `kOwner` on the card, and nobody logged in.
void makeKey(sim::Provider& provider, std::string_view userPin, std::string_view ownersPin) {
  // Both logouts matter: a role still logged in would let the next signature through without a
  // prompt.
  ASSERT_OK(provider.login(userPin));
  ASSERT_OK(provider.login(ownersPin, kOwner));
  ASSERT_OK(provider.generateKey(kKey, 2048, kOwner));
  ASSERT_OK(provider.logout(kOwner));
  ASSERT_OK(provider.logout());
}

class Prompt : public Scenario {
 protected:
  Prompt() { useModel("plus"); }

  // Sets the owner's PIN on the card before makeKey logs in with it. Tests call this themselves,
  // so that one can change a setting, or return early, before the provider is used.
  void arrange() {
    cardAs<sim::md::MdCard>().setSecret(kOwner, sim::bytesOf(kOwnersPin));
    makeKey(provider(), pin(), kOwnersPin);
  }
  sim::ResultCode sign() { return signWith(provider()); }
};

TEST_F(Prompt, TakesThePinWithEnterOrOk) {
  arrange();
  // Each pass needs the owner logged out at its start, which the logout at the end of the pass
  // provides for the next.
  for (const Screen::Action& action : {typeAndConfirm(kOwnersPin), typeAndClick(kOwnersPin, IDOK)}) {
    Screen screen;
    screen.then(action);
    EXPECT_OK(sign());
    EXPECT_OK(sign());  // the role stays logged in
    ASSERT_THAT(screen.texts(), ElementsAre(kPrompt));
    EXPECT_EQ(screen.windows()[0].caption, "Smart Card PIN");
    ASSERT_OK(provider().logout(kOwner));
  }
}

TEST_F(Prompt, PresentsNothingAfterEscapeOrCancel) {
  arrange();
  const int tries = card().triesLeft(kOwner);
  // The two entries fail in different ways if they are presented after all: the right PIN would
  // log the owner in, and "0000" would cost a try.
  for (const Screen::Action& action : {typeAndPress(kOwnersPin, VK_ESCAPE), typeAndClick("0000", IDCANCEL)}) {
    Screen screen;
    screen.then(action);
    EXPECT_STATUS(sign(), SCARD_W_SECURITY_VIOLATION);
    EXPECT_FALSE(card().isLoggedIn(kOwner));
    EXPECT_EQ(card().triesLeft(kOwner), tries);
  }
}

TEST_F(Prompt, CountsDownToTheLockedMessage) {
  arrange();
  while (card().triesLeft(kOwner) > 0) {
    // The count the message should show after this failure: with 3 tries left, a wrong PIN leaves
    // 2 and the text ends in "Number of retries: 2".
    const int left = card().triesLeft(kOwner) - 1;
    Screen screen;
    screen.then(typeAndConfirm("99999999"));
    if (left > 0) screen.then(acknowledge());
    EXPECT_STATUS(sign(), SCARD_W_SECURITY_VIOLATION);
    // An assertion, because the loop ends only when the count falls to 0; a wrong PIN that cost
    // nothing would keep it running.
    ASSERT_EQ(card().triesLeft(kOwner), left);
    if (left == 0) break;
    EXPECT_THAT(screen.texts(),
                ElementsAre(kPrompt, "You entered an incorrect PIN.\nNumber of retries: " + std::to_string(left)));
  }

  // With no tries left, the error is the sole window: ElementsAre would fail if a PIN prompt
  // opened before it.
  Screen screen;
  screen.then(acknowledge());
  EXPECT_STATUS(sign(), SCARD_W_SECURITY_VIOLATION);
  ASSERT_THAT(screen.texts(), ElementsAre(testing::EndsWith(" PIN is locked.")));
  EXPECT_EQ(screen.windows()[0].caption, "PIN Error");
}

TEST_F(Prompt, BelongsToTheCallersWindow) {
  arrange();
  const auto newWindow = [] {
    return CreateWindowW(L"Static", L"", WS_POPUP | WS_VISIBLE, 0, 0, 9, 9, nullptr, nullptr, nullptr, nullptr);
  };
  Screen screen;
  HWND named = newWindow();
  screen.then(typeAndPress("", VK_ESCAPE));
  EXPECT_FALSE(sign().ok());
  EXPECT_EQ(screen.windows().back().owner, named);  // as the only one there is

  // A second visible window makes the choice ambiguous, so the property has to decide. The screen
  // collects the windows of both signatures, hence back() for the latest dialog.
  HWND inFront = newWindow();
  ASSERT_OK(provider().setProperty(CP_PARENT_WINDOW, sim::Input::of(named)));
  screen.then(typeAndPress("", VK_ESCAPE));
  EXPECT_FALSE(sign().ok());
  EXPECT_EQ(screen.windows().back().owner, named);
  DestroyWindow(inFront);
  DestroyWindow(named);
}

TEST_F(Prompt, BelongsToNoWindowOfAJavaHost) {
  if (ranAgainAs("Java.exe")) return;
  arrange();
  Screen screen;
  // Visible and the same as the window that owns the dialog in the test above, so the null owner
  // below comes from the host's name.
  HWND window = CreateWindowW(L"Static", L"", WS_POPUP | WS_VISIBLE, 0, 0, 9, 9, nullptr, nullptr, nullptr, nullptr);
  screen.then(typeAndPress("", VK_ESCAPE));
  EXPECT_FALSE(sign().ok());
  EXPECT_EQ(screen.windows().back().owner, nullptr);
  DestroyWindow(window);
}

TEST_F(Prompt, KeepsTheCardBusyWhileThePersonThinks) {
  arrange();
  Screen screen;
  screen.then([&](HWND dialog) {
    // Forgets the commands sent before the dialog opened. The loop then dispatches messages until
    // the reader sees a new command, and only after that is the PIN entered, so the signature also
    // has to survive the wait.
    reader().clearLog();
    MSG message;
    while (reader().commands().empty() && GetMessageW(&message, nullptr, 0, 0)) DispatchMessageW(&message);
    typeAndConfirm(kOwnersPin)(dialog);
  });
  EXPECT_OK(sign());
}

TEST_F(Prompt, GivesThePinToNoOtherCard) {
  arrange();
  Screen screen;
  screen.then([&](HWND dialog) {
    swapCard();
    typeAndConfirm(kOwnersPin)(dialog);
  });
  EXPECT_FALSE(sign().ok());
  for (const sim::md::LogEntry& entry : cardAs<sim::md::MdCard>().log()) {
    // The string_view leaves out the array's terminating null, so the search is for the eight
    // digits alone.
    EXPECT_TRUE(std::ranges::search(entry.command.data, std::string_view(kOwnersPin)).empty());
  }
}

// The second prompt opens while the first waits for its PIN, and the first closes first. The library gives the second
// dialog the first for its owner, as the process's visible window, so each side waits answering its windows.
TEST_F(Prompt, OfTwoReadersEachKeepsItsOwnPin) {
  arrange();
  sim::Provider& other = newProvider(addReader(model()));
  // This card keeps its factory PIN for the owner, while the first has kOwnersPin. If the dialogs
  // mixed up their PINs, the signatures would fail.
  makeKey(other, pin(), pin(kOwner));

  // The latches fix the order: the first dialog gets its PIN, the second opens and gets its own,
  // the first is confirmed and its signature returns, and then the second is confirmed.
  Latch firstOpen(1);
  Latch secondOpen(1);
  Latch firstClosed(1);
  std::thread second([&] {
    // A plain wait is enough here, as this thread has no dialog yet.
    firstOpen.wait();
    Screen screen;
    screen.then([&](HWND dialog) {
      SetDlgItemTextA(dialog, 1007, std::string(pin(kOwner)).c_str());
      secondOpen.arrive();
      firstClosed.waitAnsweringWindows();
      PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_OK(signWith(other));
  });
  Screen screen;
  screen.then([&](HWND dialog) {
    SetDlgItemTextA(dialog, 1007, kOwnersPin);
    firstOpen.arrive();
    secondOpen.waitAnsweringWindows();
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  EXPECT_OK(sign());
  // Arrives after sign() has returned, so the first dialog is gone before the second goes on. The
  // join must follow, since the thread uses this function's locals by reference.
  firstClosed.arrive();
  second.join();
}

TEST_F(Prompt, StaysClosedInASystemProcess) {
  if (ranAgainAs("lsass.exe")) return;
  arrange();
  Screen screen;
  EXPECT_STATUS(sign(), SCARD_W_SECURITY_VIOLATION);
  EXPECT_THAT(screen.windows(), IsEmpty());
}

TEST_F(Prompt, IsNeverForTheUsersPin) {
  ASSERT_OK(login());
  ASSERT_OK(provider().generateKey(kKey, 2048));
  ASSERT_OK(provider().logout());
  Screen screen;
  EXPECT_STATUS(sign(), SCARD_W_SECURITY_VIOLATION);
  EXPECT_THAT(screen.windows(), IsEmpty());
}

// The credential dialog of Windows, which Wine lacks. Its packed form here is the name, or the password, as it is.
struct CredentialDialog {
  // Static, because the replacements are plain functions without an object. Values therefore
  // outlast one instance: a test that needs a particular result or password sets it before
  // signing, or relies on the value left there.
  static inline std::wstring password;
  static inline DWORD result = ERROR_SUCCESS;
  static inline std::wstring userName, caption, message;
  static inline DWORD flags = 0;
  static inline sim::Bytes handedOut;  // the answer's block, as it was when it was freed

  static BOOL WINAPI pack(DWORD, LPWSTR name, LPWSTR, PBYTE packed, DWORD* size) {
    constexpr DWORD kNeeded = 3000;  // more than is offered at first
    // Stores the needed size in either case and compares the size that was offered. An offer of 0
    // fails and leaves 3000 in *size; a second call with 3000 copies the name.
    if (std::exchange(*size, kNeeded) < kNeeded) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    wcscpy(reinterpret_cast<wchar_t*>(packed), name);
    return TRUE;
  }

  static DWORD WINAPI prompt(CREDUI_INFOW* info, DWORD, ULONG*, const void* in, ULONG, void** out, ULONG* outSize,
                             BOOL*, DWORD promptFlags) {
    userName = static_cast<const wchar_t*>(in);
    caption = info->pszCaptionText;
    message = info->pszMessageText;
    flags = promptFlags;
    // A cancelled dialog returns before the output pointers are set, so it hands out no block.
    if (result != ERROR_SUCCESS) return result;
    *outSize = answerSize_ = (password.size() + 1) * sizeof(wchar_t);
    *out = answer_ = memcpy(CoTaskMemAlloc(answerSize_), password.c_str(), answerSize_);
    return ERROR_SUCCESS;
  }

  static BOOL WINAPI unpack(DWORD, void* packed, DWORD size, LPWSTR, DWORD*, LPWSTR, DWORD*, LPWSTR out, DWORD* count) {
    // Copies the terminator too, and counts it: 18 bytes for an eight-digit password give 9
    // characters.
    memcpy(out, packed, size);
    *count = size / sizeof(wchar_t);
    return TRUE;
  }

  static void WINAPI release(void* block) {
    // The library may free other blocks through this import, so only the answer's is recorded, and
    // it must be read before it is freed.
    if (block == answer_) handedOut = sim::bytesOf(sim::ByteView(static_cast<uint8_t*>(block), answerSize_));
    CoTaskMemFree(block);
  }

  explicit CredentialDialog(HMODULE library)
      : pack_(library, "CredPackAuthenticationBufferW", pack),
        prompt_(library, "CredUIPromptForWindowsCredentialsW", prompt),
        unpack_(library, "CredUnPackAuthenticationBufferW", unpack),
        release_(library, "CoTaskMemFree", release) {}

 private:
  static inline void* answer_ = nullptr;
  static inline size_t answerSize_ = 0;
  ImportReplacement pack_, prompt_, unpack_, release_;
};

TEST_F(Prompt, ComesFromWindowsWhenTheSettingAsksForIt) {
  sandbox.set("General", "DialogType", 1);
  arrange();
  const CredentialDialog dialog(library());
  Screen screen;

  dialog.result = ERROR_CANCELLED;
  EXPECT_STATUS(sign(), SCARD_W_SECURITY_VIOLATION);
  // "Card #" is 6 characters, so 16 more must follow it.
  EXPECT_TRUE(dialog.userName.starts_with(L"Card #") && dialog.userName.size() == 22) << dialog.userName;
  EXPECT_EQ(dialog.caption, L"Smart Card PIN:");
  EXPECT_EQ(dialog.message, L"Enter the Primary Card PIN.");
  EXPECT_EQ(dialog.flags, DWORD{CREDUIWIN_GENERIC | CREDUIWIN_IN_CRED_ONLY});

  dialog.result = ERROR_SUCCESS;
  dialog.password = L"99999999";
  // Queued for the message about the wrong PIN. The credential dialog is a replaced function that
  // opens no window, so the screen sees that message alone.
  screen.then(acknowledge());
  EXPECT_STATUS(sign(), SCARD_W_SECURITY_VIOLATION);

  dialog.password = L"24681357";
  EXPECT_OK(sign());
  EXPECT_THAT(screen.texts(), ElementsAre(StartsWith("You entered an incorrect PIN.")));
  // Eight digits and a terminator at 2 bytes each make 18 bytes, all zero here: the library has to
  // wipe the password before it frees the block.
  EXPECT_EQ(dialog.handedOut, sim::Bytes(18));
}

TEST_F(Prompt, ComesFromWindowsInTheBrowsersSandbox) {
  if (ranAgainAs("MicrosoftEdgeCP.exe")) return;
  arrange();
  // DialogType is not set in this test, so the process name has to bring up the Windows dialog.
  const CredentialDialog dialog(library());
  dialog.password = L"24681357";
  Screen screen;
  EXPECT_OK(sign());
}

}  // namespace
}  // namespace support
