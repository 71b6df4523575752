// One card in one reader, as the library sees it. Every minidriver context owns one; it is used by one thread at a
// time, under the per-reader mutex.
#pragma once

#include <cstdint>
#include <string_view>

#include "crypto/protected_buffer.h"
#include "pkcs11/cache/cache.h"
#include "pkcs11/token/card_state.h"
#include "pkcs11/token/cardmd_engine.h"
#include "pkcs11/token/engine.h"
#include "pkcs11/token/slot_mutex.h"
#include "tool/base/list.h"
#include "tool/base/unique_handle.h"
#include "tool/pcsc/slot.h"

struct CARD_DATA;

namespace vornik {

// What the reader's chip says of itself.
struct FirmwareRecord {
  uint16_t productWord = 0;
  uint16_t versionWord = 0;
  ByteArray<4> further{};
};

// What the card engine works on. It is always the base of a PkcsToken.
struct TOKEN_CONTEXT : SLOT_CONTEXT {
  // Null until an engine is bound.
  const OSR_ENGINE* engine = nullptr;
  const CARDMD_ENGINE* cardmdEngine = nullptr;
  const CARD_TOKEN_CLASS* cardTokenClass = nullptr;

  OSR_CARD_STATE osr;
  bool ownPcsc = false;  // the card handle is not a minidriver caller's
  uint32_t clientType = 0;
  FirmwareRecord fw;
  bool fwLoaded = false;

  CardSerial serial{};
  CardMarker marker{};
  bool markerLocalValid = false;  // `marker` may stand in for the client service's copy
  int64_t markerLocalMs = 0;
  bool markerUnconfirmed = false;  // `marker` is the local copy, and the card has not been asked in this operation

  TOKEN_CACHE publicCache;
  TOKEN_CACHE privateCache;

  bool userLogin = false;
  bool adminLogin = false;
  bool loggedIn = false;
  int singleLogonMarker = 0;
  ProtectedBuffer userPin;
  ProtectedBuffer adminPin;
  ProtectedBuffer secondAuth;

  bool isSerialKnown() const { return serial[0] != '\0' && serial[0] != ' '; }

  void setLoggedIn(bool value) { loggedIn = value; }
  void setUserLogin(bool value) {
    userLogin = value;
    if (value) setLoggedIn(true);
  }
  void setAdminLogin(bool value) {
    adminLogin = value;
    if (value) setLoggedIn(true);
  }
  bool isLoggedIn() const { return loggedIn; }
  bool isUserLoggedIn() const { return isLoggedIn(); }
  bool isAdminLoggedIn() const { return isLoggedIn() && adminLogin; }
};

// A shared secret between CardConstructDHAgreement and CardDestroyDHAgreement.
struct KeyAgreement : LIST_NODE {
  uint8_t index = 0;
  const char* curveOid = nullptr;
  ProtectedBuffer secret;
};

void releaseHostProvider(uintptr_t provider);
void releaseHostKey(uintptr_t key);
using HostKey = UniqueHandle<uintptr_t, releaseHostKey>;

// As `parentWindow`: the caller named no window.
inline constexpr uintptr_t kNoParentWindow = ~uintptr_t{0};

struct PkcsToken : LIST_NODE, TOKEN_CONTEXT {
  PkcsToken();
  ~PkcsToken();

  int32_t slotId = -1;  // -1 for a token made without a slot type, as the minidriver's are
  List<PKCS_OBJECT> objects;
  uint32_t engineFlags = 0;

  CARD_DATA* cardData = nullptr;
  SlotMutex minidriver_slot_mutex;
  std::string_view lastCallName;  // of the last card operation that left the bracket
  uint32_t scardState = 0;        // the reader's event counter << 16 | SCARD_STATE_PRESENT
  uint64_t lastUpdateMs = 0;      // UTC time of the last completed refresh
  size_t readerNameLength = 0;    // of the name that PC/SC knows, without the unique suffix
  bool remoteReader = false;      // such a token does not use the client service's serial and marker

  ProtectedBuffer userPinCopy;
  uintptr_t parentWindow = 0;
  Buffer pinContextString;
  List<KeyAgreement> agreements;

  bool isServerSKI = false;  // server mode: there is no card
  UniqueHandle<uintptr_t, releaseHostProvider> hostProvider;
  Vector<HostKey> hostKeys;  // of that provider, so they go before it
};

inline PkcsToken& getTokenFromContext(TOKEN_CONTEXT& context) { return static_cast<PkcsToken&>(context); }

}  // namespace vornik
