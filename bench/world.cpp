/*
 * Builds the simulated surroundings of the library and the operations that the measurements run in
 * them. A World must exist before the first bind, because its constructor stores the credentials
 * in the sandbox and sets up the redirect. Cards are then added to it, sessions are bound to their
 * readers, and the work on a session is recorded through the reader's log.
 */
#include "bench/world.h"

#include <array>
#include <utility>

#include "sim/common/bytes.h"
#include "sim/md/md_card.h"
#include "tests/support/certificates.h"
#include "tests/support/keys.h"
#include "tests/support/trace_decoder.h"

namespace bench {
namespace {

using sim::mustSucceed;

constexpr DWORD kRsaBits = 2048;
constexpr DWORD kEcBits = 256;

// With what a company's authority puts into a logon certificate, so that the files have a likely size.
const support::CertificateOptions kCertificate{
    .subject = {{"DC", "example"}, {"DC", "corp"}, {"OU", "Staff"}, {"CN", "Ann Example"}},
    .extensions = {{"keyUsage", "critical,digitalSignature,keyEncipherment"},
                   {"extendedKeyUsage", "clientAuth,emailProtection,msSmartcardLogin"},
                   {"subjectAltName", "otherName:msUPN;UTF8:ann@corp.example,email:ann@corp.example"},
                   {"crlDistributionPoints", "URI:http://pki.corp.example/lists/issuing-authority.crl"},
                   {"authorityInfoAccess", "caIssuers;URI:http://pki.corp.example/issuing-authority.crt"}}};

// The name has to be one that findModel() knows, since an unknown one gives null.
const sim::Model& model() { return *sim::findModel("plus"); }

// Container 14 is for the P-256 key and the others are for RSA keys. A card with fewer than 15
// containers therefore has no P-256 key.
sim::KeySlot keyIn(BYTE container) {
  return container == kEcKey.container ? kEcKey : sim::KeySlot{container, kRsaKey.keySpec};
}

void mustRead(sim::Provider& session, const std::string& path) {
  mustSucceed(session.readFile(path).status, "reading " + path);
}

}  // namespace

World::World() {
  for (const sim::Setting& setting : credentials_.settings()) sandbox_.set("Credentials", setting.name, setting.value);
  redirects_.emplace_back(sim::library(), sandbox_);
}

sim::Reader& World::addCard(BYTE containers) {
  sim::Reader& reader = pcsc_.addReader();
  reader.keepLog(false);
  // The card gets the same credentials as the sandbox's settings, so that library and card can
  // agree.
  const auto card = std::make_shared<sim::md::MdCard>(model(), credentials_);
  card->setLogging(false);
  reader.insert(card);
  // Serves the enrolment only, and is released on return. Callers bind anew.
  const Session session = bindAndLogIn(reader);
  for (BYTE container = 0; container < containers; ++container) {
    support::enrol(*session, keyIn(container), container == kEcKey.container ? kEcBits : kRsaBits,
                   "container-" + std::to_string(container), kCertificate);
  }
  return reader;
}

void World::reinsert(sim::Reader& reader) {
  reader.reinsert();
  service_.edit([&](sim::ClientService::State& state) {
    state.serials.erase(reader.name());
    state.markers.erase(reader.name());
  });
}

void World::clearServiceLog() {
  // Swapping in an empty container lets go of the old one's storage, where clearing it could leave
  // memory for the meter to count.
  service_.edit([](sim::ClientService::State& state) { std::exchange(state.requests, {}); });
  support::ServiceRedirect::forgetAccess();
}

PFN_CARD_ACQUIRE_CONTEXT World::loadTracingLibrary() {
  // Must come before the copy is loaded and reads its settings.
  support::switchTracingOn(sandbox_);
  std::array<wchar_t, MAX_PATH> original{};
  GetModuleFileNameW(sim::library(), original.data(), original.size());
  const std::filesystem::path copy = sandbox_.folder() / "tracing.dll";
  // Windows would answer a second load of the same path with the module already loaded, so a copy
  // is needed for separate state. Copying fails if the file exists, which allows one call for each
  // World.
  std::filesystem::copy_file(original.data(), copy);

  const HMODULE library = LoadLibraryW(copy.c_str());
  if (library == nullptr) sim::throwWindowsError(copy.string());
  // The first library's redirect does not cover this module, so it needs its own before anything
  // binds through it.
  redirects_.emplace_back(library, sandbox_);
  return sim::libraryEntry(library);
}

Session bind(sim::Reader& reader, PFN_CARD_ACQUIRE_CONTEXT library) {
  auto session = std::make_unique<sim::Provider>(reader.name());
  // Calls the entry point that was passed in, so one wrapper serves both the library and its
  // tracing copy.
  mustSucceed(library(&session->data(), 0), "CardAcquireContext");
  return session;
}

Session bindAndLogIn(sim::Reader& reader, PFN_CARD_ACQUIRE_CONTEXT library) {
  Session session = bind(reader, library);
  mustSucceed(session->login(sim::factoryPin(model(), sim::kUser)).status, "logging in");
  return session;
}

void listContainers(sim::Provider& session) {
  for (const char* path : {"cardid", "cardcf", "mscp/cmapfile"}) mustRead(session, path);
  // Asks for all 15 containers, so it throws on a card with fewer.
  for (BYTE container = 0; container < kAllContainers; ++container) {
    mustSucceed(session.publicKey(keyIn(container)).status, "reading a public key");
    mustRead(session, support::certificatePath(keyIn(container)));
  }
}

void sign(sim::Provider& session, sim::KeySlot key) {
  // Made at the first call and kept, so later signatures are timed without the hashing.
  // Initialisation of a static is thread-safe, which matters when sessions sign in parallel.
  static const sim::Bytes digest = sim::digest(sim::Hash::kSha256, sim::bytesOf("A message worth signing"));
  mustSucceed(session.sign(key, sim::Hash::kSha256, digest).status, "signing");
}

std::vector<std::pair<std::string, Work>> keyOperations(sim::Provider& session) {
  const sim::Bytes ciphertext = support::PublicKey(session, kRsaKey).encrypt(sim::bytesOf("A session key"));
  // The ciphertext is made once, outside the work, and copied into it. The session is held by
  // reference and must outlive the returned operations.
  const auto decrypt = [&session, ciphertext] {
    mustSucceed(session.decrypt(kRsaKey.container, ciphertext).status, "decrypting");
  };
  // The names are also keys: bench/speed.cpp and bench/windows_calls.cpp look up their limits by
  // them, so a new name is needed there too.
  return {{"RSA-2048 signature", [&session] { sign(session, kRsaKey); }},
          {"RSA-2048 decryption", decrypt},
          {"P-256 signature", [&session] { sign(session, kEcKey); }}};
}

Exchanges commandsOf(sim::Reader& reader, const Work& work) {
  reader.keepLog(true);
  work();
  reader.keepLog(false);
  // Taken before the log is emptied. Left in place, these commands would turn up again in the next
  // recording.
  Exchanges commands = reader.commands();
  reader.clearLog();
  return commands;
}

}  // namespace bench
