// Selection, and what the applet and the card manager tell about themselves.

#include <string>

#include "sim/common/bytes.h"
#include "sim/common/random.h"
#include "sim/common/tlv.h"
#include "sim/md/commands.h"
#include "sim/md/protocol.h"

namespace sim::md {
namespace {

constexpr std::string_view kAppletName = "A0 00 00 09 3E 80 00 00 00 06 62";
constexpr std::string_view kCardManagerName = "A0 00 00 09 3E 43 4D 00";

constexpr size_t kCheckAnswerSize = 21;
constexpr size_t kChipIdentitySize = 13;
constexpr size_t kProductionDataSize = 42;
constexpr size_t kChipReferenceOffset = 10;

constexpr uint8_t kOptionFipsLevel2 = 0x04;
constexpr uint8_t kOptionFipsLevel3 = 0x06;
constexpr StatusWord kActivationTries = 3;

Bytes productionData(const State& state) {
  return paddedTo(join({Bytes(kChipReferenceOffset), state.chipReference()}), kProductionDataSize);
}

uint8_t fipsOption(const Model& model) {
  if (model.fipsLevel == 0) return 0;
  return model.fipsLevel == 2 ? kOptionFipsLevel2 : kOptionFipsLevel3;
}

// GET DATA names the data object in P1 and P2.
Answer dataObject(const Command& command, ByteView value) { return {tlv(command.parameters(), value)}; }

void requireApplet4(const State& state) { require(state.model.version.major >= 4, sw::kReferenceNotFound); }

}  // namespace

Answer selectByName(State& state, const Command& command) {
  const bool isApplet = command.data == fromHex(kAppletName);
  require(isApplet || command.data.empty() || command.data == fromHex(kCardManagerName), sw::kFileNotFound);
  state.select(isApplet);
  return {};
}

Answer checkApplet(State& state, const Command&) {
  return {paddedTo(join({state.resetNonce, state.selection.nonce}), kCheckAnswerSize)};
}

Answer getChipIdentity(State& state, const Command&) {
  return {paddedTo(join({Bytes(2), bytesOf(state.model.chip)}), kChipIdentitySize)};
}

Answer getRawProductionData(State& state, const Command&) { return {productionData(state)}; }

Answer getProductionData(State& state, const Command& command) { return dataObject(command, productionData(state)); }

Answer getAppletVersion(State& state, const Command& command) {
  const Version& version = state.model.version;
  const std::string text = std::to_string(version.major) + '.' + std::to_string(version.minor) + '.' +
                           std::to_string(version.build) + '.' + version.letter;
  return dataObject(command, bytesOf(text));
}

Answer getAppletParameters(State& state, const Command& command) {
  requireApplet4(state);
  const Bytes limits = fromHex("01 05 01 01 20");  // of the authentication keys and the key objects
  return dataObject(command, join({limits, bigEndian(state.appletOptions | fipsOption(state.model), 1)}));
}

Answer getFreeMemory(State& state, const Command& command) {
  requireApplet4(state);
  return dataObject(command, bigEndian(state.freeMemory(), 4));
}

Answer getRandom(State&, const Command& command) {
  require(command.le == kChallengeSize, sw::kWrongLength);
  return {randomBytes(kChallengeSize)};
}

Answer getActivationStatus(State&, const Command& command) {
  require(command.data.empty(), sw::kFunctionUnsupported);
  return {.status = sw::kTriesLeft | kActivationTries};
}

}  // namespace sim::md
