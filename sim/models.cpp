/*
 * Holds the table of card models, finds a row by name and builds the matching card. A row sets
 * only what differs from the defaults in Model, and some traits are not stored but derived from
 * the version. The table lives as long as the program, so the span and pointers handed out stay
 * valid.
 */
#include "sim/models.h"

#include <algorithm>

#include "sim/md/md_card.h"
#include "sim/net/net_card.h"

namespace sim {
namespace {

constexpr size_t kKibibyte = 1024;

// The fields of a row must keep the order of their declaration in Model, as designated
// initializers require. A field left out has a meaning too: without channelCurveBits a card has no
// secure messaging, and without maxCurveBits hasCurve is false for every real curve. The version
// is more than a label: minor 3 or 5 under major 4 makes a plus card, while 4.4 makes a static
// profile, so changing it also changes the factory PINs.
constexpr Model kModels[] = {
    {.name = "older",
     .description = "MD card with the older applet 3.2 and a global PIN, on T=0",
     .version = {3, 2, 1, 'A'},
     .atr = "3B 7F 96 00 00 80 31 80 65 B0 83 02 04 7E 12 0F FE 82 90 00",
     .protocol = Protocol::kT0,
     .maxCurveBits = 256,
     .chip = "#1",
     .memory = 32 * kKibibyte,
     .channelCurveBits = 256,
     .globalPin = true},
    {.name = "plus",
     .description = "MD plus card 4.3, whose first secure channel is opened twice",
     .version = {4, 3, 0, 'B'},
     .atr = "3B FF 96 00 00 81 31 FE 43 80 31 80 65 B0 84 41 3D F6 12 0F FE 82 90 00 7F",
     .maxRsaBits = 4096,
     .maxCurveBits = 521,
     .sessionPins = true,
     .chip = "A1",
     .memory = 80 * kKibibyte,
     .channelCurveBits = 256},
    {.name = "fips",
     .description = "MD card 4.5 at FIPS level 3, in full secure messaging with AES-256",
     .version = {4, 5, 1, 'A'},
     .atr = "3B FF 96 00 00 81 31 FE 43 80 31 80 65 B0 85 59 56 FB 12 0F FD 82 90 00 03",
     .minRsaBits = 2048,
     .maxRsaBits = 4096,
     .maxCurveBits = 521,
     .sessionPins = true,
     .chip = "VQ",
     .memory = 80 * kKibibyte,
     .channelCurveBits = 384,
     .fullSecureMessaging = true,
     .pinsNeedSecureMessaging = true,
     .fipsLevel = 3},
    {.name = "cc",
     .description = "MD Common Criteria card 4.4 with the static profile, on T=0",
     .version = {4, 4, 2, 'A'},
     .atr = "3B 7F 96 00 00 80 31 80 65 B0 85 03 00 EF 12 02 F0 82 90 00",
     .protocol = Protocol::kT0,
     .roles = 4,
     .maxRsaBits = 4096,
     .maxCurveBits = 521,
     .chip = "C?",
     .memory = 80 * kKibibyte,
     .channelCurveBits = 521},
    {.name = "contactless",
     .description = "contactless MD plus card 4.3, whose PINs travel under secure messaging",
     .version = {4, 3, 6, 'A'},
     .atr = "3B 88 80 01 31 F3 5E 11 81 87 95 00 17",
     .maxCurveBits = 521,
     .sessionPins = true,
     .chip = "S1",
     .memory = 80 * kKibibyte,
     .channelCurveBits = 256,
     .pinsNeedSecureMessaging = true,
     .contactless = true},
    {.name = "virtual",
     .description = "virtual MD card of a remote client, without secure messaging",
     .version = {4, 3, 5, 'A'},
     .atr = "3B FF 96 00 00 81 31 FE 43 80 31 80 65 B0 00 00 00 00 12 91 78 82 90 00 69",
     .roles = 2,
     .minRsaBits = 2048,
     .sessionPins = true,
     .chip = "00",
     .memory = 80 * kKibibyte,
     .isVirtual = true},
    {.name = "net",
     .description = ".NET card with service version 7.2, on T=0",
     .kind = CardKind::kNet,
     .version = {7, 2},
     .atr = "3B 16 96 42 65 78 6C 6F 72",
     .protocol = Protocol::kT0,
     .sessionPins = true,
     .memory = 68868},
    {.name = "net6",
     .description = ".NET card with service version 6, without PIN policies or key injection, on T=0",
     .kind = CardKind::kNet,
     .version = {6, 0},
     .atr = "3B 16 96 42 65 78 6C 6F 72",
     .protocol = Protocol::kT0,
     .sessionPins = true,
     .memory = 44564},
};

}  // namespace

std::span<const Model> models() { return kModels; }

// The name must match exactly, case included. Of two rows with the same name only the first would
// be found, so names have to be unique.
const Model* findModel(std::string_view name) {
  // The search ends at the array's end, not at null, so the next line has to translate a miss.
  const auto* model = std::ranges::find(kModels, name, &Model::name);
  return model != std::end(kModels) ? model : nullptr;
}

std::string_view factoryPin(const Model& model, Role role) {
  // On the 4.4 card the signer and the PUK holder start with the PUK value and other roles with
  // the ordinary PIN. On a 4.3 or 3.2 card the same two roles get the ordinary PIN.
  return model.isStaticProfile() && (role == kSigner || role == kPukHolder) ? kFactoryPuk : kFactoryPin;
}

// The model need not come from the table, so an altered copy of a row works as well. The caller
// owns the card.
std::unique_ptr<InspectableCard> makeCard(const Model& model, const Credentials& credentials) {
  if (model.kind == CardKind::kNet) return std::make_unique<net::NetCard>(model, credentials);
  // Whatever is not a .NET card is built as an MD card, so a new CardKind would need a branch of
  // its own above.
  return std::make_unique<md::MdCard>(model, credentials);
}

}  // namespace sim
