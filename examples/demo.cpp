// Loads vornik.dll as Windows does and takes a simulated card through its life: files, login, keys, a certificate,
// signatures, a decryption. Any step that fails ends the program.
#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "examples/windows_crypto.h"
#include "sim/common/bytes.h"
#include "sim/models.h"
#include "sim/pcsc/resource_manager.h"
#include "sim/provider/provider.h"
#include "tests/support/sandbox.h"

namespace demo {
namespace {

using sim::Hash;
using sim::mustSucceed;
using sim::Provider;

// Has to be a name that findModel() knows, as main() looks it up like one that was typed.
constexpr const char* kDefaultModel = "plus";
constexpr sim::KeySlot kRsaKey{0, AT_KEYEXCHANGE};
constexpr sim::KeySlot kEcKey{1, AT_ECDSA_P256};

// Pads the step to 22 characters, so that the results line up.
void say(const char* step, const std::string& result) { std::printf("%-22s %s\n", step, result.c_str()); }

std::string text(ByteView bytes) { return {bytes.begin(), bytes.end()}; }
std::string sizeText(ByteView bytes) { return std::to_string(bytes.size()) + " bytes"; }

std::string hex(ByteView bytes) {
  std::string digits;
  // Keeps leading zeros: 0x0A gives "0A", and 16 bytes give 32 digits.
  for (const uint8_t byte : bytes) digits += {"0123456789ABCDEF"[byte >> 4], "0123456789ABCDEF"[byte & 0xF]};
  return digits;
}

void showFiles(Provider& card) {
  std::string names;
  for (const std::string& name : *card.listFiles()) names += name + " ";
  for (const std::string& name : *card.listFiles("mscp")) names += "mscp/" + name + " ";
  // Removes the space after the last name, so at least one file must have been listed.
  names.pop_back();
  say("Files", names);
}

// A value of the version resource of the library that this process loaded.
std::string versionValue(const std::vector<char>& info, const char* name) {
  // 040904B0 names the string table for US English in Unicode. A value kept under another language
  // would not be found.
  const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
  void* value = nullptr;
  UINT size = 0;
  if (!VerQueryValueA(info.data(), path.c_str(), &value, &size) || size == 0) {
    throw std::runtime_error(std::string("vornik.dll has no version value ") + name);
  }
  // `value` points into `info`. The return copies the text, so the result does not depend on the
  // buffer.
  return static_cast<const char*>(value);
}

void showLibrary() {
  char path[MAX_PATH];
  // GetModuleHandleA only finds a module that is already loaded and adds no reference, so there is
  // nothing to free.
  if (GetModuleFileNameA(GetModuleHandleA("vornik.dll"), path, MAX_PATH) == 0)
    throw std::runtime_error("no vornik.dll");
  DWORD unused = 0;
  // A size of 0 means that there is no version resource. It leaves the vector empty, which is
  // tested before the data is used.
  std::vector<char> info(GetFileVersionInfoSizeA(path, &unused));
  if (info.empty() || !GetFileVersionInfoA(path, 0, static_cast<DWORD>(info.size()), info.data())) {
    throw std::runtime_error("vornik.dll has no version resource");
  }
  say("Library", "vornik.dll " + versionValue(info, "FileVersion") + ", with libcrypto " +
                     versionValue(info, "LibcryptoVersion") + " and zlib " + versionValue(info, "ZlibVersion"));
}

// Runs between the bind and the login, so it keeps to what can be read without a PIN. The
// interface version comes from the card data that the bind has filled in.
void showIdentity(Provider& card) {
  showLibrary();
  say("Bound", "minidriver interface version " + std::to_string(card.data().dwVersion));
  say("Card identifier", hex(*card.readFile("cardid")));
  const CARD_FREE_SPACE_INFO space = *card.freeSpace();
  say("Free", std::to_string(space.dwBytesAvailable) + " bytes, " + std::to_string(space.dwKeyContainersAvailable) +
                  " key containers");
  showFiles(card);
}

void logIn(Provider& card, std::string_view pin) {
  // This refusal is part of the show: its status is printed, not checked, and the value beside it
  // is the number of tries left. The PIN must therefore differ from the model's real one.
  const sim::Result<DWORD> refused = card.login("13572468");
  say("Log in, wrong PIN", refused.status.text() + ", " + std::to_string(refused.value) + " tries left");
  mustSucceed(card.login(pin).status, "logging in");
  say("Log in", "done");
}

void useFile(Provider& card) {
  mustSucceed(card.putFile("mscp/hello", "Hello, card"), "writing a file");
  say("Write and read a file", "mscp/hello: \"" + text(*card.readFile("mscp/hello")) + "\"");
}

Bytes signSha256(Provider& card, sim::KeySlot key, ByteView message) {
  // The message is hashed here and the card gets the digest alone, 32 bytes whatever the message's
  // length. The hash is named twice because the signature has to know which one made the digest.
  return *card.sign(key, Hash::kSha256, sim::digest(Hash::kSha256, message));
}

// Needs the login. The public key is read back once from the card and then serves the certificate,
// the check of the signature and the encryption.
void useRsaKey(Provider& card, ByteView message) {
  mustSucceed(card.generateKey(kRsaKey, 2048), "generating an RSA key");
  const Bytes publicKey = *card.publicKey(kRsaKey);
  say("Generate RSA-2048", "container 0");

  // Lends the card's signature to the certificate builder, which can so have its content signed
  // without holding the private key.
  const auto sign = [&](ByteView body) { return signSha256(card, kRsaKey, body); };
  // In a minidriver's file system "kxc00" is the certificate of the key exchange key in container
  // 0, so the name has to change along with `kRsaKey`.
  mustSucceed(card.putFile("mscp/kxc00", selfSignedCertificate("CN=Vornik demo", publicKey, sign)),
              "storing a certificate");
  say("Store a certificate", "CN=Vornik demo, signed by the card, " + sizeText(*card.readFile("mscp/kxc00")));

  const Bytes signature = sign(message);
  // The check is made by Windows from the public key alone, so it does not rest on the library
  // that made the signature.
  verifyRsaSha256(publicKey, sim::digest(Hash::kSha256, message), signature);
  say("Sign with RSA", sizeText(signature) + ", verified by CryptVerifySignature");

  // Encryption needs no card. Only the decryption below uses the private key.
  const Bytes ciphertext = encryptRsa(publicKey, sim::bytesOf("For the card's eyes only"));
  say("Decrypt", "\"" + text(*card.decrypt(kRsaKey.container, ciphertext)) + "\", encrypted by CryptEncrypt");
}

// Uses container 1, which leaves the RSA key in container 0 as it is.
void useEcKey(Provider& card, ByteView message) {
  mustSucceed(card.generateKey(kEcKey, 256), "generating a P-256 key");
  say("Generate P-256", "container 1");
  const Bytes signature = signSha256(card, kEcKey, message);
  verifyEcdsaP256(*card.publicKey(kEcKey), sim::digest(Hash::kSha256, message), signature);
  say("Sign with ECDSA", sizeText(signature) + ", verified by BCryptVerifySignature");
}

void logOut(Provider& card) {
  mustSucceed(card.logout(), "logging out");
  say("Log out", "done");
  // The file exists since useFile(). The status is printed instead of checked, so a refusal does
  // not end the program.
  say("Write, logged out", card.writeFile("mscp/hello", "Hello again").text());
}

void run(const sim::Model& model) {
  // A registry and a temporary folder of our own, with new credentials for the host and the card.
  const support::Sandbox sandbox;
  const sim::Credentials credentials = sim::Credentials::generate();
  // Must be done before the library is asked for a context, since the card below is made with the
  // same credentials.
  for (const sim::Setting& setting : credentials.settings()) sandbox.set("Credentials", setting.name, setting.value);

  // Locals are destroyed in reverse order: the provider goes first, while its reader, the resource
  // manager and the sandbox are still there.
  sim::ResourceManager pcsc;
  sim::Reader& reader = pcsc.addReader();
  reader.insert(sim::makeCard(model, credentials));
  say("Simulated card", std::string(model.description));

  Provider card(reader.name());
  // The card must be in the reader by now. The calls after this one work on the context acquired
  // here.
  mustSucceed(card.acquire(), "CardAcquireContext");
  showIdentity(card);
  logIn(card, sim::factoryPin(model, sim::kUser));
  useFile(card);

  const Bytes message = sim::bytesOf("A message worth signing");
  useRsaKey(card, message);
  // A model without a 256-bit curve skips this part and still completes the run.
  if (model.hasCurve(256)) useEcKey(card, message);
  // The second listing can be held against the first: "mscp/hello" and "mscp/kxc00" were written
  // in between.
  showFiles(card);
  logOut(card);
  // Nothing here clears the reader's log, so the number covers the whole run and not just the last
  // step.
  say("Commands sent", std::to_string(reader.commands().size()));
}

// The stream is the caller's choice: a list that was asked for goes to stdout, and one that
// follows an error goes to stderr.
void showModels(FILE* out) {
  std::fprintf(out, "The models (without one, %s):\n", kDefaultModel);
  for (const sim::Model& model : sim::models()) {
    std::fprintf(out, "  %-12s %s\n", std::string(model.name).c_str(), std::string(model.description).c_str());
  }
}

}  // namespace
}  // namespace demo

int main(int argc, char** argv) {
  // Only the first argument is looked at; further ones are ignored.
  const std::string_view name = argc > 1 ? argv[1] : demo::kDefaultModel;
  if (name == "--list") {
    demo::showModels(stdout);
    return 0;
  }
  const sim::Model* const model = sim::findModel(name);
  if (model == nullptr) {
    // A string_view need not end in a null character, so the length is passed along.
    std::fprintf(stderr, "demo: there is no model named \"%.*s\"\n", static_cast<int>(name.size()), name.data());
    demo::showModels(stderr);
    // The exit code tells the cases apart: 2 for an unknown model, 1 for a step that failed, 0 for
    // a finished run or a list.
    return 2;
  }
  try {
    demo::run(*model);
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "demo: %s\n", failure.what());
    return 1;
  }
}
