/*
 * Describes a card as a map from names to short texts, so that two states can be compared entry by
 * entry. `storedOn` looks straight into the simulated card's storage, while `survey` learns what
 * it can through the provider, as a program would. `changes` reduces two such maps to what
 * differs, and `withoutChance` blanks what varies from run to run. For MD cards the helpers take
 * the files they understand out of a shared copy, and the remainder is listed by identifier.
 */
#include "tests/scenarios/faults/facts.h"

#include "sim/common/bytes.h"
#include "sim/md/file_directory.h"
#include "sim/md/md_card.h"
#include "sim/net/net_card.h"
#include "tests/scenarios/faults/errands.h"
#include "tests/scenarios/faults/writes.h"
#include "tests/support/keys.h"

namespace support {
namespace {

using sim::Bytes;
using sim::ByteView;
using std::to_string;

// `showKey` writes this prefix and `withoutChance` looks for it, so both must use the same text.
constexpr std::string_view kGenerated = "generated ";

// Short values in full, and long ones by their digest.
std::string show(ByteView bytes) {
  constexpr size_t kShort = 16;
  // The bytes 0A FF show as "0AFF". From 17 bytes on, the text starts with the length, as in "17
  // bytes #", and digits of the digest follow, so a change in a long value still shows.
  const bool isShort = bytes.size() <= kShort;
  std::string text = isShort ? "" : to_string(bytes.size()) + " bytes #";
  for (const uint8_t byte : isShort ? sim::bytesOf(bytes) : sim::paddedTo(sim::digest(sim::Hash::kSha256, bytes), 8)) {
    text += {"0123456789ABCDEF"[byte >> 4], "0123456789ABCDEF"[byte & 0xF]};
  }
  return text;
}

std::string showKey(ByteView publicKey, bool generated) {
  return std::string(generated ? kGenerated : "") + show(publicKey);
}

// "mscp" and "note" give "mscp/note", while a file in the root keeps its bare name with no slash
// before it.
std::string pathOf(std::string_view directory, std::string_view name) {
  return std::string(directory) + (directory.empty() ? "" : "/") + std::string(name);
}

// ---- MD cards ----

// Each of these takes the files that it accounts for out of `files`.
using MdFiles = std::map<sim::md::FileId, sim::md::File>;

// Extracting also removes the file, which is how the last loop of `addMdCard` knows what is still
// unexplained. A missing file reads as an empty one.
Bytes takeContents(MdFiles& files, sim::md::FileId id) {
  const auto file = files.extract(id);
  return file ? file.mapped().contents : Bytes();
}

std::string show(const sim::md::File& file) { return show(file.contents) + ", access " + show(file.rules.encode()); }

void takeNamedFiles(MdFiles& files, Facts& facts) {
  const Bytes list = takeContents(files, sim::md::file::kFileDirectory);
  for (const sim::md::DirectoryEntry& entry : sim::md::decodeFileDirectory(list)) {
    const std::string path = pathOf(entry.directory, entry.name);
    facts["record " + path] =
        to_string(entry.id) + " " + to_string(entry.size) + " " + to_string(entry.accessCondition);
    // The directory's record and the file itself are separate facts, so a record whose file is
    // gone still shows, without a "file" entry beside it.
    if (const auto file = files.extract(entry.id)) facts["file " + path] = show(file.mapped());
  }
}

void takeDirectories(MdFiles& files, Facts& facts) {
  const Bytes list = takeContents(files, sim::md::file::kDirectoryDirectory);
  sim::Cursor records(list);
  // The first byte says how many records follow, each a name of fixed size and one more byte.
  for (int left = records.byte(); left > 0; --left) {
    const std::string name(sim::md::decodeName(records.take(sim::md::kNameSize)));
    facts["directory " + name] = show(records.take(1));
  }
}

// A record holds what both keys share, and then each field for the signature key and for the exchange key.
void takeContainers(MdFiles& files, Facts& facts) {
  const Bytes list = takeContents(files, sim::md::file::kContainers);
  sim::Cursor records(list);
  for (int index = 0; !records.empty(); ++index) {
    const std::string container = "container " + to_string(index);
    facts[container] = show(records.take(2));
    // The halves alternate field by field, so the cursor must switch between them in this order,
    // and `+=` gathers each half's fields into one text. A record has 2 + 2 * (1 + 2 + 1) + 1 = 11
    // bytes.
    for (const size_t fieldSize : {1, 2, 1}) {
      for (const char* half : {" signature", " exchange"}) facts[container + half] += show(records.take(fieldSize));
    }
    facts[container] += show(records.take(1));
  }
}

void takeKeyPool(MdFiles& files, Facts& facts) {
  constexpr size_t kRecordSize = 8;
  const Bytes list = takeContents(files, sim::md::file::kStaticKeys);
  for (sim::Cursor records(list); !records.empty();) {
    const ByteView record = records.take(kRecordSize);
    // Named after the record's second byte and not its place, so a record that only moves within
    // the file is no change.
    facts["pool record " + show(record.subspan(1, 1))] = show(record);
  }
}

std::string show(const sim::md::KeyObject& key) {
  if (!key.holdsKey()) return "empty";
  // The modulus or the x coordinate is enough to tell one key from another.
  return showKey(key.isRsa() ? key.rsa().parts().modulus : key.ec().x(), key.wasGenerated());
}

void addMdCard(const sim::md::State& state, Facts& facts) {
  constexpr size_t kCountersSize = 6;
  // A copy, since the helpers empty it as they go and the card must stay as it is.
  MdFiles files = state.files;
  takeNamedFiles(files, facts);
  takeDirectories(files, facts);
  takeContainers(files, facts);
  takeKeyPool(files, facts);
  const Bytes properties = takeContents(files, sim::md::file::kCardProperties);
  // The counters get a fact of their own, so that a write which only raises them does not look
  // like a change of the other card properties.
  facts[kCounters] = show(ByteView(properties).first(kCountersSize));
  facts["card properties"] = show(ByteView(properties).subspan(kCountersSize));
  // Must come after all the helpers, or files already described would be listed twice.
  for (const auto& [id, file] : files) facts["EF " + show(sim::bigEndian(id, 2))] = show(file);
  for (const auto& [id, key] : state.keys) facts["key " + show(Bytes{id})] = show(key);
}

// ---- .NET cards ----

void addNetFiles(const sim::net::FileSystem& files, Facts& facts) {
  std::vector<std::string> directories = files.list("root");
  // The empty name stands for the root, whose own files would otherwise be missed.
  directories.emplace_back();
  for (const std::string& directory : directories) {
    facts["directory " + directory] = "there";
    for (const std::string& name : files.list(directory)) {
      const auto& [access, data] = files.file(sim::net::pathOf(directory, name));
      facts["file " + pathOf(directory, name)] =
          show(data) + ", access " + show(Bytes{access.admin, access.user, access.everyone});
    }
  }
}

void addNetKeys(const sim::net::Containers& containers, Facts& facts) {
  using sim::net::KeySpec;
  for (uint8_t index = 0; index < containers.count(); ++index) {
    for (const KeySpec spec : {KeySpec::kSignature, KeySpec::kExchange}) {
      const sim::net::KeyPair* const pair = containers.find(index, spec);
      // An absent key leaves no fact, so `changes` reports its removal as `kAbsent`. The
      // container's role is recorded only when it has a key.
      if (pair == nullptr) continue;
      facts["container " + to_string(index)] = "role " + to_string(containers.role(index));
      facts["key " + to_string(index) + (spec == KeySpec::kSignature ? " signature" : " exchange")] =
          showKey(pair->key.parts().modulus, pair->generated);
    }
  }
}

// ---- Through the library ----

std::string show(const sim::Result<Bytes>& result) { return result.ok() ? show(result.value) : result.status.text(); }

void surveyRoles(sim::Provider& provider, const sim::Model& model, Facts& facts) {
  for (sim::Role role = sim::kUser; role <= (model.isStaticProfile() ? sim::kPukHolder : sim::kAdmin); ++role) {
    facts["tries " + to_string(role)] = show(provider.getProperty(L"PIN Try Counter", role));
  }
  facts["must change"] = show(provider.getProperty(L"Change PIN First", ROLE_USER));
}

void surveyFiles(sim::Provider& provider, Facts& facts) {
  for (const std::string directory : {"", "mscp", kSpareDirectory, kNewDirectory}) {
    const auto names = provider.listFiles(directory);
    facts["directory " + directory] = names.status.text();
    // Appends, so that a name listed twice shows up as "listed listed ".
    for (const std::string& name : names.value) facts["record " + pathOf(directory, name)] += "listed ";
  }
  for (const std::string path : kSurveyedFiles) facts["file " + path] = show(provider.readFile(path));
}

void surveyKeys(sim::Provider& provider, Depth depth, Facts& facts) {
  for (const sim::KeySlot key : kSurveyedKeys) {
    const std::string name = "key " + to_string(key.container) + "/" + to_string(key.keySpec);
    const sim::Result<Bytes> publicKey = provider.publicKey(key);
    // An empty container is an ordinary state and gets an empty text; any other failure shows its
    // status.
    facts[name] = publicKey.status == SCARD_E_NO_KEY_CONTAINER ? "" : show(publicKey);
    // Signing is left out unless the caller asks for it, and is tried only with RSA keys that
    // could be read.
    if (depth == Depth::kUsingKeys && !publicKey.value.empty() && isRsaSpec(key.keySpec)) {
      facts[kSignature + name] = signsWith(provider, key) ? "good" : "bad";
    }
  }
}

}  // namespace

// Compares whole pairs, so a fact counts as changed if its name is new or its value differs. From
// a=1, b=2, c=3 to a=1, b=5, d=4 this gives b=5, d=4 and c as `kAbsent`.
Facts changes(const Facts& before, const Facts& now) {
  Facts changed;
  std::ranges::set_difference(now, before, std::inserter(changed, changed.end()));
  for (const auto& [name, value] : before) {
    if (!now.contains(name)) changed[name] = kAbsent;
  }
  return changed;
}

Facts storedOn(const sim::InspectableCard& card) {
  Facts facts;
  sim::Role roles = sim::kLastRole;
  if (const auto* md = dynamic_cast<const sim::md::MdCard*>(&card)) {
    addMdCard(md->state(), facts);
    roles = md->state().model.roles;
  } else {
    // Whatever is not an MD card must be a .NET card: casting a reference throws `std::bad_cast`
    // for any other type.
    const sim::net::Storage& storage = dynamic_cast<const sim::net::NetCard&>(card).service().storage;
    addNetFiles(storage.files, facts);
    addNetKeys(storage.containers, facts);
  }
  for (sim::Role role = sim::kUser; role <= roles; ++role) {
    facts["PIN " + to_string(role)] = show(card.secret(role));
    facts["tries " + to_string(role)] = to_string(card.triesLeft(role));
  }
  return facts;
}

// Works on its own copy. A generated key is cut down to the prefix, so it still differs from an
// imported or missing one, while imported keys are compared in full.
Facts withoutChance(Facts facts) {
  for (auto& [name, value] : facts) {
    if (value.starts_with(kGenerated)) value = kGenerated;
    if (name == kPinDates) value.clear();
  }
  return facts;
}

Facts survey(sim::Provider& provider, const sim::Model& model, const sim::InspectableCard& card, Depth depth) {
  // Held to the end, so that no other program can change the card between two facts.
  const sim::Provider::Transaction transaction(provider);
  Facts facts;
  // The tries are read before the login, because a correct PIN may restore the counter. The login
  // takes the PIN that the card has now, so a survey also works after the PIN was changed, and the
  // files and keys are then read as the user.
  surveyRoles(provider, model, facts);
  facts["login"] = provider.login(card.secret(sim::kUser)).status.text();
  surveyFiles(provider, facts);
  surveyKeys(provider, depth, facts);
  const auto space = provider.freeSpace();
  facts["free containers"] = space.ok() ? to_string(space->dwKeyContainersAvailable) : space.status.text();
  facts[kFreeMemory] = to_string(space.value.dwBytesAvailable);
  return facts;
}

}  // namespace support
