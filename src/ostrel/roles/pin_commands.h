// What the commands that present or change a PIN on an MD card have in common.
#pragma once

#include "ostrel/channel/send.h"
#include "ostrel/roles/role_ids.h"

namespace vornik {

// The P1 of a VERIFY, and the last also of an EXTERNAL AUTHENTICATE.
enum VerifyStep : uint8_t {
  kVerifyPin = 0x00,
  kVerifyPinForSession = 0xFC,
  kVerifySessionPin = 0xFE,
  kVerifyLogout = 0xFF,
};

inline constexpr uint16_t kTagAdminMaxTries = 0xDF3D;

// Every card but a plus card takes a PIN in a block of this size, filled up with zeros.
inline constexpr size_t kPinBlockSize = 16;

constexpr bool swIsBlocked(uint16_t status) { return status == kSwMethodBlocked || status == kSwReferenceDataUnusable; }

// A VERIFY that is to carry a PIN.
APDU verifyCommand(TOKEN_CONTEXT& token, ROLES role, VerifyStep step);
// A VERIFY without data: with kVerifyPin it asks for the PIN's state.
APDU verifyQuery(TOKEN_CONTEXT& token, ROLES role, VerifyStep step);
// An EXTERNAL AUTHENTICATE with the administrator key.
APDU adminKeyCommand(const TOKEN_CONTEXT& token, VerifyStep step, ByteView data);

APDU putDataCommand(const TOKEN_CONTEXT& token);

void addPin(const TOKEN_CONTEXT& token, ByteView pin, APDU& apdu);

// Secure messaging for as long as a secret travels. It closes only a channel that it opened.
class SecretChannel {
 public:
  explicit SecretChannel(TOKEN_CONTEXT& token) : token_(token) {}
  SecretChannel(const SecretChannel&) = delete;
  SecretChannel& operator=(const SecretChannel&) = delete;
  ~SecretChannel();

  // Nothing on a card that can have no channel.
  Status open();
  // Only when the card demands it for this role's PIN.
  Status openFor(ROLES role);

 private:
  TOKEN_CONTEXT& token_;
  bool opened_ = false;
};

}  // namespace vornik
