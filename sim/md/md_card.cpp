/*
 * Carries raw units from the host to the applet and the answers back. A unit is parsed, joined
 * with the chained blocks before it, freed of secure messaging if it has any, and dispatched; the
 * answer takes the same way in reverse, and a long one may wait in the answer chain for GET
 * RESPONSE. Refusals travel as exceptions and become status words at two levels, within run and
 * around the whole unit. The secure session is part of the card's state and ends with a plain
 * command or a failed unwrap.
 */
#include "sim/md/md_card.h"

#include <algorithm>

#include "sim/common/bytes.h"
#include "sim/md/commands.h"
#include "sim/md/file_directory.h"
#include "sim/md/personalisation.h"

namespace sim::md {
namespace {

constexpr size_t kMaxShortData = 255;

// The status word of a refusal becomes the answer.
template <typename Work>
Answer answerOf(const Work& work) {
  // Only a Refusal becomes an answer; other exceptions pass through. Since run uses this too, a
  // command the applet refuses is still logged, shown to the hook and wrapped, whereas a refusal
  // outside run goes out bare.
  try {
    return work();
  } catch (const Refusal& refusal) {
    return {.status = refusal.status()};
  }
}

// Whatever is wrong with the wrapping, the session is over and the host learns no more than that.
Command unwrap(std::optional<SecureMessaging>& session, const Command& wrapped) {
  if (!session) throw Refusal(sw::kSecurityNotSatisfied);
  try {
    return session->unwrap(wrapped);
  } catch (const Refusal&) {
    session.reset();
  }
  throw Refusal(sw::kWrongSecureMessaging);
}

}  // namespace

MdCard::MdCard(const Model& model, const Credentials& credentials) : state_(personalise(model, credentials)) {}

Bytes MdCard::atr() const { return fromHex(state_.model.atr); }

// Half-received commands and half-fetched answers are lost with the reset. The log, the hooks and
// the chosen misbehaviour stay, as they belong to the test.
void MdCard::reset() {
  state_.reset();
  commandChain_ = {};
  answerChain_ = {};
}

Bytes MdCard::process(ByteView unit) {
  return encodeAnswer(answerOf([&] { return receive(parseCommand(unit)); }));
}

Answer MdCard::receive(const Command& unit) {
  // A missing Le counts as the largest short answer.
  const size_t le = unit.le.value_or(kMaxShortAnswer);
  require(unit.data.size() <= kMaxShortData && le <= kMaxShortAnswer, sw::kWrongLength);
  // Must come before the answer chain is cleared, or there would be no rest to fetch. GET RESPONSE
  // also bypasses command chaining, the log and the hooks.
  if (unit.ins == ins::kGetResponse) return fetchRest(unit);

  answerChain_ = {};
  const std::optional<Command> command = commandChain_.add(unit);
  // More blocks are to come, so this one is merely acknowledged.
  if (!command) return {};
  const Answer answer = isSecured(*command) ? runSecured(*command) : runPlain(*command);
  return protocol() == Protocol::kT0 ? answer : answerChain_.begin(answer, le);
}

Answer MdCard::fetchRest(const Command& getResponse) {
  // Before plus applet 4.5, a trace of the secured command's class may remain.
  const bool isLenient = !state_.model.isPlus() || state_.model.version.minor < 5;
  require((getResponse.cla & ~(isLenient ? cla::kSecured : 0)) == cla::kIso, sw::kUnknownClass);
  require(getResponse.parameters() == 0, sw::kWrongParameters);
  return answerChain_.next(valueOrRefuse(getResponse.le, sw::kWrongLength));
}

// One command outside secure messaging ends the session, even if it is then refused. The channel
// object stays, with its count of openings and its last secrets.
Answer MdCard::runPlain(const Command& command) {
  if (state_.channel) state_.channel->session.reset();
  return run(command);
}

Answer MdCard::runSecured(const Command& wrapped) {
  if (!state_.channel || !state_.selection.isApplet) throw Refusal(sw::kUnknownClass);
  const bool isFlawed = flaw_ != SecuredAnswer::kSound &&
                        (flawedInstructions_.empty() || std::ranges::count(flawedInstructions_, wrapped.ins) > 0);
  if (isFlawed && flaw_ == SecuredAnswer::kBareSuccess) return {};  // as though the command had never come

  std::optional<SecureMessaging>& session = state_.channel->session;
  const Command command = unwrap(session, wrapped);
  const Answer plain = run(command);
  // The session was there before run, but may be gone after it, and wrap needs it.
  if (!session) throw Refusal(sw::kSecurityNotSatisfied);  // the hook has reset the card

  Answer answer = session->wrap(command, plain, !(isFlawed && flaw_ == SecuredAnswer::kWithoutStatus));
  // Done after wrapping, so the flipped bit is not covered by a fresh MAC.
  if (isFlawed && flaw_ == SecuredAnswer::kWrongMac) answer.data.back() ^= 1;
  return answer;
}

// The current file is noted before dispatch, since the command may select another. The log takes
// the status before the hook can rewrite the answer, so it shows what the applet really said. A
// command refused by the test's own hook is logged as well, but never dispatched.
Answer MdCard::run(const Command& command) {
  const std::optional<FileId> currentFile = state_.selection.currentFile;
  const StatusWord refused = refusal_ ? refusal_(command) : sw::kOk;
  Answer answer = refused != sw::kOk ? Answer{.status = refused} : answerOf([&] { return dispatch(state_, command); });
  if (logging_) log_.push_back({command, currentFile, answer.status});
  if (hook_) hook_(command, answer);
  return answer;
}

// None if the directory is missing, if it has no such entry, or if the entry points to a file that
// does not exist.
std::optional<Bytes> MdCard::namedFile(std::string_view directory, std::string_view name) const {
  const std::optional<Bytes> listing = file(file::kFileDirectory);
  const std::optional<FileId> id = listing ? findInFileDirectory(*listing, directory, name) : std::nullopt;
  return id ? file(*id) : std::nullopt;
}

std::optional<Bytes> MdCard::file(FileId id) const {
  if (!state_.files.contains(id)) return std::nullopt;
  return state_.files.at(id).contents;
}

size_t MdCard::keyCount() const {
  return static_cast<size_t>(
      std::ranges::count_if(state_.keys, [](const auto& entry) { return entry.second.holdsKey(); }));
}

size_t MdCard::countCommands(uint8_t instruction) const {
  return static_cast<size_t>(
      std::ranges::count_if(log_, [&](const LogEntry& entry) { return entry.command.ins == instruction; }));
}

}  // namespace sim::md
