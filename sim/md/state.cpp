/*
 * Keeps what a card holds for good apart from what a selection holds, and decides whether a
 * command may run. requireAccess turns a key's or file's rules into one condition byte, and
 * requireCondition tests its secure-messaging bit and then its login bits. A failed test throws,
 * so commands call these before they change anything.
 */
#include "sim/md/state.h"

#include <algorithm>

#include "sim/common/random.h"
#include "sim/md/protocol.h"

namespace sim::md {
namespace {

constexpr size_t kNonceSize = 4;
constexpr size_t kChipReferenceSize = 8;

constexpr uint8_t kGlobalPinReference = 0x11;
constexpr uint8_t kLocalPinReference = 0x80;  // plus the role

// The login bits hold either a special value or the number of a single role. A role that has no
// PIN object on this card is refused, whatever its record says.
bool hasLoginFor(const State& state, uint8_t needed) {
  switch (const int login = needed & condition::kLoginBits) {
    case condition::kAlways: return true;
    case condition::kUserOrAdmin& condition::kLoginBits: return state.isAuthorised(kUser) || state.isAuthorised(kAdmin);
    case condition::kAnyRole& condition::kLoginBits:
      // A user who needs no PIN passes here, but any other role counts only if it has logged in.
      return state.isAuthorised(kUser) || !state.selection.logins.empty();
    default: return state.pins.contains(login) && state.isAuthorised(login);
  }
}

}  // namespace

void State::reset() {
  resetNonce = randomBytes(kNonceSize);
  select(true);
}

void State::select(bool applet) {
  // Fields not named here go back to their defaults, which drops logins, the prepared operation
  // and session keys.
  selection = {.isApplet = applet, .nonce = randomBytes(kNonceSize)};
  if (!channel) return;
  // The channel's own keys stay; only the handshake and the session have to be made anew.
  channel->handshake = {};
  channel->session.reset();
}

ByteView State::chipReference() const { return ByteView(cardId).last(kChipReferenceSize); }

size_t State::freeMemory() const {
  size_t used = 0;
  for (const auto& [id, file] : files) used += file.footprint();
  for (const auto& [id, object] : keys) used += object.footprint();
  // The subtraction is unsigned, so without the cap a card holding more than its nominal memory
  // would seem to have a huge amount free.
  return model.memory - std::min(used, model.memory);
}

void State::requireMemory(size_t bytes) const { require(bytes <= freeMemory(), sw::kOutOfMemory); }

Role State::roleOf(uint8_t pinReference) const {
  if (model.globalPin && pinReference == kGlobalPinReference) return kUser;
  const Role role = pinReference - kLocalPinReference;
  // Reference 0x83 means role 3. On a card with a global PIN the user is reached by 0x11 alone, so
  // the local reference is refused.
  require(pins.contains(role) && !(model.globalPin && role == kUser), sw::kReferenceNotFound);
  return role;
}

KeyObject& State::key(KeyId id) {
  require(keys.contains(id), sw::kReferenceNotFound);
  return keys.at(id);
}

ByteView State::record(FileId id, Role role, size_t recordSize) const {
  const auto found = files.find(id);
  const size_t offset = recordOffset(role, recordSize);
  if (found == files.end() || found->second.contents.size() < offset + recordSize) return {};
  return ByteView(found->second.contents).subspan(offset, recordSize);
}

bool State::isAuthorised(Role role) const {
  if (selection.logins.contains(role)) return true;
  const ByteView info = record(file::kRoles, role, role_record::kSize);
  // The administrator has to log in, whatever the record says, and a missing record counts as
  // needing a PIN.
  return role != kAdmin && !info.empty() && PinType{info[role_record::kPinType]} == PinType::kNone;
}

void State::requireCondition(const Command& command, uint8_t needed) const {
  if ((needed & condition::kSecureMessaging) != 0) requireSecureMessaging(command);
  require(hasLoginFor(*this, needed), sw::kSecurityNotSatisfied);
}

void State::requireAccess(const Command& command, const AccessRules& rules, Access access) const {
  requireCondition(command, rules.conditionFor(access, model.contactless));
}

void State::requireSecureMessaging(const Command& command) const {
  // A card without a channel passes, or conditions that ask for secure messaging could never be
  // met on it.
  require(isSecured(command) || !channel, sw::kSecurityNotSatisfied);
}

}  // namespace sim::md
