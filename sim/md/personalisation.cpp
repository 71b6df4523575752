/*
 * Builds the starting state of a card from its model and credentials. personalise fills one State
 * step by step: the PINs with the files that describe them, the card files, the files that the
 * directory lists and, except on plus cards, the key pool. The helpers turn the model into file
 * contents and access rules, and makeFile gives both interfaces the same rules. Free memory goes
 * into the card properties after the files are in place, because it depends on the finished state.
 */
#include "sim/md/personalisation.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "sim/common/bytes.h"
#include "sim/common/factory_files.h"
#include "sim/common/random.h"
#include "sim/md/file_directory.h"
#include "sim/md/key_pool.h"

namespace sim::md {
namespace {

constexpr size_t kCardIdSize = 16;
constexpr size_t kContainerRecordSize = 11;
// Seven records of kPinValidityRecordSize take 42 of these bytes.
constexpr size_t kPinValidityFileSize = 64;
constexpr size_t kSecureMessagingFileSize = 32;
constexpr size_t kDirectoryCapacity = 16;

// Access conditions of files and directories, as the minidriver interface numbers them.
constexpr uint8_t kUserWrites = 1;
constexpr uint8_t kAdminWrites = 3;
constexpr uint8_t kUserDirectory = 1;

constexpr uint8_t kFileAccessMode = 0x43;  // delete, update, read

enum class PinPurpose : uint8_t { kAuthentication = 0, kNonRepudiation = 3, kAdmin = 4, kPrimary = 5, kUnblock = 6 };

// Added to the other conditions as a bit, so a writer must both hold the role and use the channel
// on a card with full secure messaging.
uint8_t channelCondition(const Model& model) {
  return model.fullSecureMessaging ? condition::kSecureMessaging : condition::kAlways;
}

File makeFile(const Model& model, Bytes contents, uint8_t writers, uint8_t readers) {
  const uint8_t write = writers | channelCondition(model);
  // The mode byte announces three conditions, in the order delete, update, read. Deleting and
  // updating share one, and MdCard::setWriters relies on these positions.
  const Bytes attribute = {kFileAccessMode, write, write, readers};
  return {std::move(contents), {attribute, attribute}};
}

// Unlike the other public files, these can be read before the secure channel is open.
File bootFile(const Model& model, Bytes contents, uint8_t writers) {
  return makeFile(model, std::move(contents), writers, condition::kAlways);
}

uint8_t tryLimitOf(Role role) { return role == kUser || role == kAdmin ? 5 : 3; }

// Only the signer of a static profile falls to the PUK holder. The administrator is named as its
// own unblocker, so its owner bits in roleRecord come to a single bit.
Role unblockerOf(const Model& model, Role role) {
  return model.isStaticProfile() && role == kSigner ? kPukHolder : kAdmin;
}

PinPurpose purposeOf(const Model& model, Role role) {
  if (role == kUser) return PinPurpose::kPrimary;
  if (role == kAdmin) return PinPurpose::kAdmin;
  if (model.isStaticProfile() && role == kSigner) return PinPurpose::kNonRepudiation;
  if (model.isStaticProfile() && role == kPukHolder) return PinPurpose::kUnblock;
  return PinPurpose::kAuthentication;
}

Bytes roleRecord(const Model& model, Role role) {
  Bytes record(role_record::kSize);
  // A role beyond the model's count still gets a record, marked as not initialised.
  record[role_record::kInitialised] = role <= model.roles ? 1 : 0;
  record[role_record::kPinType] = static_cast<uint8_t>(role == kAdmin ? PinType::kChallengeResponse : PinType::kTyped);
  record[role_record::kPurpose] = static_cast<uint8_t>(purposeOf(model, role));
  record[role_record::kOwners] = roleBit(role) | roleBit(unblockerOf(model, role));
  return record;
}

Bytes policyRecord(Role role) {
  // The administrator's record is all zeros, which PinPolicy::check takes as no rule beyond a PIN
  // that is not empty.
  return role == kAdmin ? Bytes(PinPolicy::kRecordSize) : PinPolicy{.maxTries = tryLimitOf(role)}.record();
}

void addRoles(State& state) {
  const Model& model = state.model;
  // Only the roles that the model has get a Pin, unlike the loop over the files below.
  for (Role role = kUser; role <= model.roles; ++role) {
    state.pins[role] = {.value = role == kAdmin ? factoryAdminKey() : bytesOf(factoryPin(model, role)),
                        .tryLimit = tryLimitOf(role),
                        .triesLeft = tryLimitOf(role),
                        .unblocker = unblockerOf(model, role),
                        .needsSecureMessaging = model.pinsNeedSecureMessaging};
  }

  // The files have all seven records, however many roles the card has.
  Bytes roles;
  Bytes policies;
  // Records are appended in role order from kUser without gaps, so that a record can be found from
  // its role alone.
  for (Role role = kUser; role <= kLastRole; ++role) {
    append(roles, roleRecord(model, role));
    append(policies, policyRecord(role));
  }
  state.files[file::kRoles] = publicFile(model, roles, condition::kAnyRole);
  state.files[file::kPinPolicies] = publicFile(model, policies, condition::kAdmin);
  // Starts without any validity period, and every role may write it, since whoever changes a PIN
  // may have to note the time.
  state.files[file::kPinValidity] = bootFile(model, Bytes(kPinValidityFileSize), condition::kAnyRole);
}

Bytes sizeRange(size_t minimum, size_t usual, size_t maximum, size_t step) {
  return join({bigEndian(minimum, 2), bigEndian(usual, 2), bigEndian(maximum, 2), bigEndian(step, 2)});
}

Bytes cardProperties(const Model& model) {
  const Bytes freeMemory(4);
  const auto containers = static_cast<uint8_t>(model.containers);
  // A model whose largest curve is below the first of kCurves gets that smaller number as its
  // minimum too. With maxCurveBits 0 the range reads 0, 0, 0 with step 1, so the minimum never
  // exceeds the maximum.
  const size_t smallestCurve = std::min(kCurves.front(), model.maxCurveBits);
  const Bytes flags(3);
  // The order fixes the offsets: 4 bytes of free memory, 2 of container counts and two ranges of 8
  // bytes put the flags at 22, which is kReadOnlyOffset. The leading 4 bytes are a placeholder
  // that recordFreeMemory overwrites.
  return join({freeMemory, Bytes{containers, containers}, sizeRange(model.minRsaBits, 2048, model.maxRsaBits, 1024),
               sizeRange(smallestCurve, smallestCurve, model.maxCurveBits, 1), flags});
}

Bytes freeContainers(const Model& model) {
  const Bytes record = paddedTo(Bytes{0, roleBit(kUser)}, kContainerRecordSize);
  Bytes records;
  for (int index = 0; index < model.containers; ++index) append(records, record);
  return records;
}

// The interfaces that use secure messaging throughout, then what the host adds to the conditions of new keys and files.
Bytes secureMessagingNeeds(const Model& model) {
  constexpr size_t kConditionCount = 20;
  const uint8_t interface = model.contactless ? 0x10 : 0x01;
  const Bytes interfaces = {model.fullSecureMessaging ? interface : uint8_t{0}};
  // One interface byte and 20 conditions make 21 bytes, padded to 32.
  return paddedTo(join({interfaces, Bytes(kConditionCount, channelCondition(model))}), kSecureMessagingFileSize);
}

Bytes configuration(const Model& model) {
  constexpr uint8_t kFormat = 1;
  constexpr uint32_t kTotalMemory = 0xFFFF0006;
  return join({Bytes{kFormat}, bigEndian(kTotalMemory, 4), Bytes{4}, bigEndian(model.memory, 4)});
}

void addCardFiles(State& state) {
  const Model& model = state.model;
  state.files[file::kCardProperties] = bootFile(model, cardProperties(model), condition::kUserOrAdmin);
  state.files[file::kContainers] = publicFile(model, freeContainers(model), condition::kUserOrAdmin);
  if (model.contactless) state.files[file::kContactlessMarker] = bootFile(model, {1}, condition::kNever);
  // Cards below major version 4 go without the two files that follow.
  if (model.version.major < 4) return;
  state.files[file::kSecureMessaging] = publicFile(model, secureMessagingNeeds(model), condition::kNever);
  state.files[file::kConfiguration] = publicFile(model, configuration(model), condition::kAdmin);
}

void addNamedFiles(State& state) {
  std::vector<DirectoryEntry> entries;
  const auto add = [&](FileId id, std::string_view directory, std::string_view name, uint8_t access, Bytes contents) {
    // The size must be read before the contents are moved into the file below. The entry keeps
    // views of the names, which stay valid because the callers pass string literals.
    entries.push_back({id, contents.size(), name, directory, access});
    const uint8_t writers = access == kAdminWrites ? condition::kAdmin : condition::kUserOrAdmin;
    state.files[id] = publicFile(state.model, std::move(contents), writers);
  };
  add(file::kCardId, "", "cardid", kAdminWrites, state.cardId);
  add(file::kCardCache, "", "cardcf", kUserWrites, factoryCardCache());
  add(file::kCardApps, "", "cardapps", kAdminWrites, factoryCardApps());
  // Starts empty, so the directory lists it with size 0.
  add(file::kContainerMap, "mscp", "cmapfile", kUserWrites, {});
  add(file::kRootCertificates, "mscp", "msroots", kUserWrites, factoryRootCertificates());

  const Bytes mscp = paddedTo(bytesOf("mscp"), kNameSize);
  const Bytes directories =
      paddedTo(join({Bytes{1}, mscp, Bytes{kUserDirectory}}), 1 + kDirectoryCapacity * (kNameSize + 1));
  // Encoded only after the last call of add, as it lists what those calls collected. The two
  // directory files bypass add and so do not list themselves.
  state.files[file::kFileDirectory] = publicFile(state.model, encodeFileDirectory(entries), condition::kUserOrAdmin);
  state.files[file::kDirectoryDirectory] = publicFile(state.model, directories, condition::kUserOrAdmin);
}

}  // namespace

// Needs an issuer key in the credentials for the model's channel curve; at() throws if there is
// none. A model with 0 curve bits gets no channel.
State personalise(const Model& model, const Credentials& credentials) {
  State state{.model = model, .cardId = randomBytes(kCardIdSize), .sharedKey = credentials.sharedKey};
  if (model.channelCurveBits != 0) {
    const EcKey& issuerKey = credentials.channels.at(model.channelCurveBits).issuerKey;
    // The card starts with the issuer's own key as its card key; MdCard::useUntrustedKey later
    // replaces just the card key.
    state.channel = Channel{.issuerKey = issuerKey, .cardKey = issuerKey};
  }
  addRoles(state);
  addCardFiles(state);
  addNamedFiles(state);
  if (!model.isPlus()) state.files[file::kStaticKeys] = publicFile(model, addKeyPool(state), condition::kUserOrAdmin);
  // Has to follow addCardFiles, which creates the file that it writes to, and the other steps,
  // which use up memory.
  recordFreeMemory(state);
  state.reset();
  return state;
}

File publicFile(const Model& model, Bytes contents, uint8_t writers) {
  return makeFile(model, std::move(contents), writers, channelCondition(model));
}

void recordFreeMemory(State& state) {
  // Overwrites the first 4 bytes in place, so the file keeps its size and the number stays true
  // after it is written.
  std::ranges::copy(bigEndian(state.freeMemory(), 4), state.files.at(file::kCardProperties).contents.begin());
}

}  // namespace sim::md
