// A simulated MD card, with the means for a test to look into it, to prepare it and to make it misbehave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "sim/common/command.h"
#include "sim/credentials.h"
#include "sim/inspectable_card.h"
#include "sim/md/chaining.h"
#include "sim/md/protocol.h"
#include "sim/md/state.h"
#include "sim/models.h"

namespace sim::md {

// A whole command as the applet saw it, chained blocks joined and secure messaging taken off.
struct LogEntry {
  Command command;  // isSecured() tells how it came
  std::optional<FileId> currentFile;
  StatusWord status;
};

// What someone between host and card can make of the answer to a protected command.
enum class SecuredAnswer {
  kSound,
  kWrongMac,
  kWithoutStatus,  // under a MAC that is right, but without the status word
  kBareSuccess,    // a bare 90 00 in place of the command, which the card never sees: its counter stays
};

// A copy is a snapshot of the card.
class MdCard final : public InspectableCard {
 public:
  using AnswerHook = std::function<void(const Command& command, Answer& answer)>;
  // A status word other than kOk refuses the command with it, before it has any effect.
  using RefusalHook = std::function<StatusWord(const Command& command)>;

  MdCard(const Model& model, const Credentials& credentials);

  Bytes atr() const override;
  Protocol protocol() const override { return state_.model.protocol; }
  void reset() override;
  Bytes process(ByteView unit) override;

  // Looking in.
  Bytes cardId() const override { return state_.cardId; }
  bool isLoggedIn(Role role) const override { return state_.selection.logins.contains(role); }
  int triesLeft(Role role) const override { return state_.pins.at(role).triesLeft; }
  Bytes secret(Role role) const override { return state_.pins.at(role).value; }
  std::optional<Bytes> namedFile(std::string_view directory, std::string_view name) const override;
  size_t freeMemory() const override { return state_.freeMemory(); }
  const State& state() const { return state_; }
  std::optional<Bytes> file(FileId id) const;
  size_t keyCount() const;  // of usable key pairs
  int channelOpenings() const { return state_.channel ? state_.channel->openings : 0; }
  // The shared secret and the two keys of the latest channel.
  std::vector<Bytes> channelSecrets() const {
    return state_.channel ? state_.channel->lastSecrets : std::vector<Bytes>();
  }
  // The send sequence counter of the open session.
  std::optional<Bytes> sessionCounter() const {
    if (!state_.channel || !state_.channel->session) return std::nullopt;
    return state_.channel->session->counter();
  }

  const std::vector<LogEntry>& log() const { return log_; }
  size_t countCommands(uint8_t instruction) const;
  void clearLog() { log_.clear(); }
  void setLogging(bool enabled) { logging_ = enabled; }  // the log grows without bound, and holds PINs

  // Preparing. None of this moves the cache marker, so it belongs before the library's first look at the card.
  void setFile(FileId id, Bytes contents);  // a new file is public
  // As other software may personalise a card: who may update or delete the file. `condition` is one of condition::.
  void setWriters(FileId id, uint8_t condition);
  void removeFile(FileId id);
  void setReadOnly(bool readOnly);
  void setSecret(Role role, ByteView secret);
  void setTriesLeft(Role role, int tries);
  void setPinType(Role role, PinType type, uint32_t flags = 0);
  void setPinPolicy(Role role, const PinPolicy& policy);
  // Whether the role's PIN, and what stands for it, may only travel under secure messaging.
  void setPinNeedsSecureMessaging(Role role, bool needs) { state_.pins.at(role).needsSecureMessaging = needs; }
  void requirePinChange(Role role);
  void expirePin(Role role);
  // On a Common Criteria card: the signer gets the user's PIN, and the PUK is derived from the administrator's key.
  void linkPins();
  // Keys made from now on, and those of a static pool, need a touch.
  void enableTouchKeys(bool forSignature, bool forExchange);
  void requireActivation() { state_.awaitsActivation = true; }

  // Things that happen to a card in use.
  void setSensorTouched(bool touched) { state_.sensorIsTouched = touched; }
  void selectAnotherApplet() { state_.select(false); }

  // Misbehaving.
  EcKey useUntrustedKey();             // returns the key with which the card now authenticates
  void setWrongSignature(bool wrong);  // in mutual authentication
  // How the card answers protected commands: all of them, or those of the instructions given.
  void answerSecured(SecuredAnswer how, std::vector<uint8_t> instructions = {}) {
    flaw_ = how;
    flawedInstructions_ = std::move(instructions);
  }
  // The hook sees each answer once the command has taken effect, and before secure messaging wraps it.
  void rewriteAnswers(AnswerHook hook) { hook_ = std::move(hook); }
  // The hook sees each command as the applet gets it, chained blocks joined and secure messaging taken off.
  void refuseCommands(RefusalHook hook) { refusal_ = std::move(hook); }

 private:
  Answer receive(const Command& unit);
  Answer fetchRest(const Command& getResponse);
  Answer runPlain(const Command& command);
  Answer runSecured(const Command& wrapped);
  Answer run(const Command& command);
  void patchFile(FileId id, size_t offset, ByteView bytes);

  State state_;
  CommandChain commandChain_;
  AnswerChain answerChain_;
  std::vector<LogEntry> log_;
  bool logging_ = true;
  SecuredAnswer flaw_ = SecuredAnswer::kSound;
  std::vector<uint8_t> flawedInstructions_;  // all when empty
  AnswerHook hook_;
  RefusalHook refusal_;
};

}  // namespace sim::md
