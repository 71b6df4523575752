// The card models that can be simulated. A card takes all its behaviour from its row, so a test that needs another
// version or curve copies a row and changes it.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "sim/card.h"
#include "sim/credentials.h"
#include "sim/inspectable_card.h"

namespace sim {

enum class CardKind { kMd, kNet };

// Of the applet, or of the .NET card's service.
struct Version {
  int major = 0;
  int minor = 0;
  int build = 0;
  char letter = 'A';
};

struct Model {
  std::string_view name;  // letters and digits, for command lines and test names
  std::string_view description;
  CardKind kind = CardKind::kMd;
  Version version = {};
  std::string_view atr = {};  // hexadecimal
  Protocol protocol = Protocol::kT1;

  Role roles = kLastRole;
  int containers = 15;
  size_t minRsaBits = 1024;
  size_t maxRsaBits = 2048;
  size_t maxCurveBits = 0;  // the card has every curve up to this one
  bool sessionPins = false;

  // MD cards only, but for `memory`.
  std::string_view chip = {};  // two letters by which the card manager names the chip
  size_t memory = 0;
  size_t channelCurveBits = 0;  // the curve of mutual authentication; 0 for a card without secure messaging
  bool fullSecureMessaging = false;
  bool pinsNeedSecureMessaging = false;  // which rules out a PIN pad
  bool globalPin = false;
  bool contactless = false;
  bool isVirtual = false;
  int fipsLevel = 0;

  constexpr bool isNet() const { return kind == CardKind::kNet; }

  // Applets 4.x come in two lines. The Common Criteria line has a fixed pool of keys, a signer's PIN and a PUK.
  constexpr bool isPlus() const { return kind == CardKind::kMd && version.major == 4 && version.minor % 2 == 1; }
  constexpr bool isStaticProfile() const { return kind == CardKind::kMd && version.major == 4 && !isPlus(); }
  constexpr bool hasCurve(size_t bits) const { return bits <= maxCurveBits; }
};

std::span<const Model> models();

// Null for an unknown name.
const Model* findModel(std::string_view name);

// The PIN that a role other than the administrator has on a new card.
std::string_view factoryPin(const Model& model, Role role);

// A personalised card with a serial number of its own. It is an md::MdCard or a net::NetCard.
std::unique_ptr<InspectableCard> makeCard(const Model& model, const Credentials& credentials);

}  // namespace sim
