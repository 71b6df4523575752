// Everything that an MD card knows, and the questions that many of its commands ask of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "sim/common/command.h"
#include "sim/common/ec.h"
#include "sim/md/access_rules.h"
#include "sim/md/algorithm.h"
#include "sim/md/files.h"
#include "sim/md/host_certificate.h"
#include "sim/md/key_object.h"
#include "sim/md/pin.h"
#include "sim/md/secure_messaging.h"
#include "sim/models.h"

namespace sim::md {

// Mutual authentication, by the command that the card waits for.
enum class HandshakeStep {
  kNotStarted,
  kAgreeKeys,
  kSelectIssuerKey,
  kVerifyCertificate,
  kSelectHostKey,
  kChallengeHost,
  kAuthenticateHost,
  kSelectCardKey,
  kAuthenticateCard,
  kDone,
};

struct Handshake {
  HandshakeStep step = HandshakeStep::kNotStarted;
  Bytes hostEphemeralX;
  Bytes cardEphemeralX;
  std::optional<HostIdentity> host;
  Bytes cardChallenge;
};

struct Channel {
  EcKey issuerKey;  // vouches for hosts
  EcKey cardKey;
  Handshake handshake = {};
  std::optional<SecureMessaging> session = {};  // lasts until a plain or a badly wrapped command
  std::vector<Bytes> lastSecrets = {};          // of the last key agreement, and the keys made from it
  int openings = 0;
  bool signsWrongly = false;
};

// A session PIN is made in three steps: the host's nonce, the PIN's verification, and the nonce again.
struct SessionPinRequest {
  Role role;
  Bytes nonce;
  bool verified = false;
};

// What MANAGE SECURITY ENVIRONMENT has prepared.
struct KeyOperation {
  Access access;
  KeyId key;
  std::optional<Algorithm> algorithm;  // none for a key agreement
  std::optional<Bytes> hashValue = {};
};

struct SessionKey {
  Bytes key;
  bool isSharedKey = false;
  bool chained = true;
  Bytes initialVector = {};  // zeros when empty
};

// Lost with every reset and every selection by name. The secure channel has no bearing on it.
struct Selection {
  bool isApplet = true;  // else the card manager
  Bytes nonce;
  std::set<Role> logins = {};
  std::optional<FileId> currentFile = {};
  std::optional<Bytes> adminChallenge = {};
  std::optional<SessionPinRequest> sessionPinRequest = {};
  PolicyError policyError = PolicyError::kNone;
  std::optional<KeyOperation> operation = {};
  std::map<uint8_t, SessionKey> sessionKeys = {};
};

struct State {
  void reset();
  void select(bool applet);

  // The eight bytes by which the chip goes in its production data and in mutual authentication.
  ByteView chipReference() const;

  size_t freeMemory() const;
  void requireMemory(size_t bytes) const;

  // Each refuses the command when there is no such thing.
  Role roleOf(uint8_t pinReference) const;
  KeyObject& key(KeyId id);

  // The role's record in a file that has one for each role; empty when the file is missing or too short.
  ByteView record(FileId id, Role role, size_t recordSize) const;

  // Logged in, or in need of no PIN.
  bool isAuthorised(Role role) const;

  // Each refuses the command unless it is allowed.
  void requireCondition(const Command& command, uint8_t needed) const;
  void requireAccess(const Command& command, const AccessRules& rules, Access access) const;
  void requireSecureMessaging(const Command& command) const;

  Model model;
  Bytes cardId;
  Bytes sharedKey;
  uint8_t appletOptions = 0;
  bool awaitsActivation = false;
  bool sensorIsTouched = true;

  std::map<FileId, File> files = {};
  std::map<Role, Pin> pins = {};
  std::map<KeyId, KeyObject> keys = {};

  std::optional<Channel> channel = {};  // none on a card without secure messaging
  Bytes resetNonce = {};
  Selection selection = {};
};

}  // namespace sim::md
