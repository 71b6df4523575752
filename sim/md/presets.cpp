// The part of MdCard that prepares a card for a test.

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "sim/common/bytes.h"
#include "sim/common/hash.h"
#include "sim/md/md_card.h"
#include "sim/md/personalisation.h"
#include "sim/md/pin_entry.h"

namespace sim::md {
namespace {

constexpr size_t kLinkRecordSize = 43;
constexpr size_t kLinkCapacity = 8;

// How each side of a link gets its value from what a person types.
enum class Derivation : uint8_t { kAsTyped = 2, kAdminKey = 4, kHashOfSource = 5 };

// Five bytes of head, in which the source comes before the target both for the derivations and for
// the role bits, padded to a full record.
Bytes linkRecord(Role source, Derivation ofSource, Role target, Derivation ofTarget) {
  constexpr uint8_t kValid = 1;
  const Bytes head = {static_cast<uint8_t>(ofSource), static_cast<uint8_t>(ofTarget), kValid, roleBit(source),
                      roleBit(target)};
  return paddedTo(head, kLinkRecordSize);
}

Bytes linkFile() {
  using enum Derivation;
  const Bytes versionAndSchema = {1, 1};
  const Bytes links =
      join({linkRecord(kAdmin, kAdminKey, kPukHolder, kHashOfSource), linkRecord(kSigner, kAsTyped, kUser, kAsTyped)});
  // Two links in a table for eight: with the 2 leading bytes the file has 2 + 8 * 43 = 346 bytes.
  return join({versionAndSchema, paddedTo(links, kLinkCapacity * kLinkRecordSize)});
}

// The beginning of the Base64 text of the key's SHA-256.
Bytes pukDerivedFrom(ByteView adminKey) {
  const Bytes hash = digest(Hash::kSha256, adminKey);
  // 32 hash bytes become 44 characters, and EVP_EncodeBlock adds a terminating zero, so 64 bytes
  // are enough.
  Bytes text(2 * hash.size());
  EVP_EncodeBlock(text.data(), hash.data(), static_cast<int>(hash.size()));
  return paddedTo(text, kPinFieldSize);
}

Channel& existing(std::optional<Channel>& channel) {
  if (!channel) throw std::logic_error("the card has no secure messaging");
  return *channel;
}

}  // namespace

void MdCard::setFile(FileId id, Bytes contents) {
  // An existing file keeps its access rules; only a new one gets these. Free memory is not updated
  // here, so callers that need it right call recordFreeMemory afterwards.
  state_.files.try_emplace(id, publicFile(state_.model, {}, condition::kUserOrAdmin));
  state_.files.at(id).contents = std::move(contents);
}

void MdCard::setWriters(FileId id, uint8_t writers) {
  File& file = state_.files.at(id);
  for (Bytes* attribute : {&file.rules.contact, &file.rules.contactless}) {
    // The access-mode byte, then the conditions of deleting, updating and reading; the channel stays as it was.
    constexpr size_t kDelete = 1;
    constexpr size_t kUpdate = 2;
    // The channel bit is taken from the update condition and put back into both, so changing the
    // writers does not lift secure messaging.
    const uint8_t channel = attribute->at(kUpdate) & condition::kSecureMessaging;
    attribute->at(kDelete) = attribute->at(kUpdate) = static_cast<uint8_t>(writers | channel);
  }
}

void MdCard::removeFile(FileId id) {
  state_.files.erase(id);
  // The selection is dropped whichever file it was, so it cannot refer to the erased one.
  state_.selection.currentFile.reset();
}

void MdCard::setReadOnly(bool readOnly) { patchFile(file::kCardProperties, kReadOnlyOffset, Bytes{readOnly}); }

// Has the side effects of a real change: the old value joins the history, the tries are restored,
// and a session PIN or must-change flag is cleared.
void MdCard::setSecret(Role role, ByteView secret) { state_.pins.at(role).replace(secret); }

void MdCard::setTriesLeft(Role role, int tries) { state_.pins.at(role).triesLeft = tries; }

// Changes only what the roles file tells the host; the Pin itself stays as it was.
void MdCard::setPinType(Role role, PinType type, uint32_t flags) {
  const size_t record = recordOffset(role, role_record::kSize);
  patchFile(file::kRoles, record + role_record::kPinType, Bytes{static_cast<uint8_t>(type)});
  patchFile(file::kRoles, record + role_record::kFlags, littleEndian(flags, 4));
}

// Writes both copies, because plus cards check a PIN against pin.policy but still take the
// history's depth from the file. A maxTries of 0 leaves the try limit alone.
void MdCard::setPinPolicy(Role role, const PinPolicy& policy) {
  patchFile(file::kPinPolicies, recordOffset(role, PinPolicy::kRecordSize), policy.record());
  Pin& pin = state_.pins.at(role);
  pin.policy = policy;
  if (policy.maxTries != 0) pin.setTryLimit(policy.maxTries);
}

void MdCard::requirePinChange(Role role) {
  if (state_.model.isPlus()) {
    state_.pins.at(role).mustChange = true;
  } else {
    // Other cards have no must-change flag, so the role is marked as not initialised in the roles
    // file.
    patchFile(file::kRoles, recordOffset(role, role_record::kSize) + role_record::kInitialised, Bytes{0});
  }
}

void MdCard::expirePin(Role role) {
  constexpr uint16_t kDays = 30;
  constexpr uint32_t kNewYear2020 = 1'577'836'800;
  // Two bytes of days and four of time fill one record of 6 bytes. The PIN counts as expired for a
  // host whose clock is more than 30 days past that time.
  patchFile(file::kPinValidity, recordOffset(role, kPinValidityRecordSize),
            join({bigEndian(kDays, 2), bigEndian(kNewYear2020, 4)}));
}

// The link file only describes the links, so the PINs must be made to agree with it: the signer
// gets the user's value, and the PUK is derived from the administrator's key. Memory is recorded
// last, as the file uses some up.
void MdCard::linkPins() {
  setFile(file::kPinLinks, linkFile());
  setSecret(kSigner, secret(kUser));
  setSecret(kPukHolder, pukDerivedFrom(secret(kAdmin)));
  recordFreeMemory(state_);
}

void MdCard::enableTouchKeys(bool forSignature, bool forExchange) {
  constexpr uint8_t kFormat = 1;
  setFile(file::kTouchConfiguration, {kFormat, forSignature, forExchange});
  recordFreeMemory(state_);
  // Only on a static profile do the existing keys follow the configuration; keys added later are
  // not covered by this loop.
  if (!state_.model.isStaticProfile()) return;
  for (auto& [id, key] : state_.keys) {
    key.needsTouch = key.kind().usage == KeyUsage::kSignature ? forSignature : forExchange;
  }
}

EcKey MdCard::useUntrustedKey() {
  Channel& channel = existing(state_.channel);
  // The issuer key stays, so the two no longer match. The new key has the same size, which keeps
  // it on the curve that the channel uses.
  channel.cardKey = EcKey::generate(channel.issuerKey.bits());
  return channel.cardKey;
}

void MdCard::setWrongSignature(bool wrong) { existing(state_.channel).signsWrongly = wrong; }

void MdCard::patchFile(FileId id, size_t offset, ByteView bytes) {
  Bytes& contents = state_.files.at(id).contents;
  // A patch never makes a file longer, and nothing is written when it does not fit.
  if (offset + bytes.size() > contents.size()) throw std::out_of_range("the file is too short");
  std::ranges::copy(bytes, std::span(contents).subspan(offset).begin());
}

}  // namespace sim::md
