// What the card engine knows about the card of a token.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "crypto/protected_buffer.h"
#include "pkcs11/token/roles.h"
#include "tool/base/bytes.h"

namespace vornik {

struct CardVersion {
  uint8_t major = 0;
  uint8_t minor = 0;
  uint8_t build = 0;
  uint8_t letter = 0;  // 'A' is 1
};

enum MutualAuthType : uint8_t {
  kMaNone = 0,
  kMaAes128 = 16,  // the values are the lengths of the session keys
  kMaAes256 = 32,
  kMaUndecided = 255,
};

enum SmartCardType : uint8_t {
  kCardTypeUnknown = 0,
  kCardTypeJava = 1,  // an applet before version 7
  kCardTypeJava7 = 2,
  kCardTypeNet = 3,
};

inline constexpr size_t kMaxCoordinateSize = 66;
inline constexpr size_t kIdentifySize = 13;

// A card as the performance-counter library is told of it. The texts are terminated.
struct PerfIdentity {
  std::array<char, 64> readerName{};
  ByteArray<32> atr{};
  uint8_t atrLength = 0;
  std::array<char, 32> model{};
  std::array<char, 32> appletVersion{};
  std::array<char, 32> certification{};
  std::array<char, 16> chip{};
  int32_t isPcscSlot = 0;
  CardVersion version;
};

// The part of the state that the tokens of one reader share: copied to the reader's record when an operation leaves,
// and back when the next one enters. It owns nothing.
struct OSR_SHARED_STATE {
  CardVersion version;     // the applet's, with major and minor raised by 3
  CardVersion appVersion;  // of the applet, or of a .NET card's service
  uint8_t cla = 0;
  bool appletSelected = false;
  bool selecting = false;  // keeps a selection from starting another
  uint32_t rndReset = 0;   // the words of the last applet check
  uint32_t rndSelect = 0;

  bool isNet = false;
  bool isVirtual = false;  // the card of a remote client
  bool isMobile = false;
  bool isPlusCard = false;
  bool isFIPS = false;
  bool isCC = false;  // Common Criteria
  bool isCCplus = false;
  bool isCCv44 = false;
  bool isStaticProfile = false;
  bool isMAVBug = false;  // the first mutual authentication must run twice
  bool hasMemoryBug = false;
  bool hasMemoryBugCopy = false;
  bool isEepromMemTrusty = false;
  std::optional<bool> globalPin;  // the user's PIN is the card's global one; learnt by osr_isGlobalPin
  bool tokenInfoFlag = false;
  bool multiPinSupported = false;
  bool enableGC = false;
  SmartCardType smartCardType = kCardTypeUnknown;
  ByteArray<kIdentifySize> identify{};  // of the operating system; the last byte is replaced by the FIPS level

  // What could relax a check is learnt from the card when an operation first needs it, each through the one accessor
  // that learns it (osr_isContactless, osr_isFullSM, osr_requireTrustedCard). Until then it is unknown.
  std::optional<bool> contactless;  // read over a contactless interface
  bool isCtlShown = false;          // the card has shown it, rather than a setting
  std::optional<bool> fullSM;       // every command goes under secure messaging; "on" may also be believed
  bool channelDecided = false;      // how the channel is opened, whether every command needs it, and the card's key
  bool deciding = false;            // keeps the decision from starting another
  bool cardTrusted = false;         // the card has shown a key that is vouched for, since it was last bound

  bool noSM = false;
  bool isOnMA = false;     // the channel is open
  bool smOpening = false;  // keeps an opening from starting another
  MutualAuthType maType = kMaNone;
  int maAttempts = 0;
  size_t curveBits = 0;
  InlineBytes<kMaxCoordinateSize> issuerKeyX;
  InlineBytes<kMaxCoordinateSize> issuerKeyY;

  bool configured = false;  // post-init has run
  bool retryCountCached = false;
  ROLES userRole = ROLES_NONE;
  ByteArray<kChallengeSize> unlockChallenge{};

  bool perfStarted = false;  // the identity has been collected
  PerfIdentity perfIdentity;

  uint8_t fipsLevel() const { return identify.back(); }
  // Whether every command goes under secure messaging as far as is known yet: only for what it makes stricter.
  bool isFullSmAssured() const { return fullSM.value_or(false); }
};

// One per reader and process, and the one owner of the secrets that the reader's tokens share. It is used under the
// per-reader mutex and lives as long as the library.
struct OSR_READER_STATE {
  OSR_SHARED_STATE saved;

  // Present while the channel is open.
  ProtectedBuffer ssc;
  ProtectedBuffer ksEnc;
  ProtectedBuffer ksMac;

  ProtectedBuffer virtualPin;  // the user PIN of a virtual card
};

struct OSR_CARD_STATE : OSR_SHARED_STATE {
  OSR_READER_STATE* reader = nullptr;  // set before an engine is bound

  Status refusal = kOk;      // what the card's answer to the last command stands for; kOk when it gave none
  uint16_t currentFile = 0;  // of the last SELECT by id, while the card should still have it selected

  bool resetPinHistory = false;  // a PIN policy is written even when its history size stays the same

  // The token's own, by role index.
  std::array<bool, kMaxRoles> loginFlags{};
  std::array<ProtectedBuffer, kMaxRoles> rolePins;
  bool pinPending = false;  // the user's entry of rolePins is a session PIN
};

}  // namespace vornik
