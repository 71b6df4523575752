/*
 * Plays the firmware of a reader, whose abilities come from the current reader kind. Features are
 * reached either by control codes or by pseudo-commands sent like card commands, and both ways end
 * in the same dispatcher. Nothing is returned for a request this reader does not handle. A count
 * of feature queries lets the reader turn into another kind partway through.
 */
#include "sim/readers/firmware.h"

#include <array>

#include "sim/common/bytes.h"
#include "sim/common/tlv.h"

namespace sim {
namespace {

constexpr uint32_t kGetFeatureRequest = 0x313520;
constexpr uint32_t kFeatureCodeBase = 0x42330000;  // a reader chooses its own; ours end in the feature's number
constexpr std::array<uint8_t, 3> kPseudoCommandPrefix = {0xFF, 0xC2, 0x01};

constexpr uint8_t kListFeatures = 0x00;
constexpr uint8_t kVerifyPinDirect = 0x06;
constexpr uint8_t kModifyPinDirect = 0x07;
constexpr uint8_t kGetTlvProperties = 0x12;

constexpr uint8_t kMinPinSizeTag = 0x06;
constexpr uint8_t kMaxPinSizeTag = 0x07;
constexpr uint8_t kFirmwareTag = 0x08;
constexpr uint8_t kPseudoCommandSupportTag = 0x09;
constexpr uint8_t kVendorTag = 0x0B;
constexpr uint8_t kProductTag = 0x0C;
constexpr uint8_t kOverTransmit = 0x02;

}  // namespace

// With 3 queries answered so far and `queries` 2, the change is due at the fifth. With 0 it
// happens at once, and the count has already passed the mark, so it is not repeated.
void Firmware::become(const ReaderKind& kind, size_t queries) {
  nextKind_ = kind;
  changeAtQuery_ = featureQueries_ + queries;
  if (queries == 0) kind_ = kind;
}

std::optional<Bytes> Firmware::control(uint32_t code, ByteView input, Card& card) {
  if (kind_.isToken) {
    // A code the token's chip does not answer goes on to the checks below.
    if (auto output = tokenChip_.control(code, input)) return output;
  }
  if (kind_.access != FeatureAccess::kControlCall) return std::nullopt;
  // Code 0x42330006 gives feature 6. A code below the base wraps to a large number that matches no
  // feature.
  if (code != kGetFeatureRequest) return runFeature(code - kFeatureCodeBase, input, card);

  Bytes list;
  for (const uint8_t feature : answerFeatureQuery()) {
    // Each entry is the feature's number as tag, then its control code in four bytes, most
    // significant first.
    append(list, tlv(feature, bigEndian(kFeatureCodeBase + feature, sizeof(uint32_t))));
  }
  return list;
}

std::optional<Bytes> Firmware::pseudoCommand(ByteView command, Card& card) {
  // Needs a command of at least three bytes.
  const bool isFeature = equal(command.first(kPseudoCommandPrefix.size()), kPseudoCommandPrefix);
  try {
    if (isFeature && kind_.access == FeatureAccess::kPseudoCommand)
      return runPseudoFeature(parseCommand(command), card);
    if (kind_.signs && command.front() == SigningUnit::kClass)
      return encodeAnswer({signingUnit_.run(parseCommand(command))});
    return std::nullopt;
  } catch (const Refusal& refusal) {
    return encodeAnswer({.status = refusal.status()});
  }
}

Bytes Firmware::features() const {
  Bytes list;
  if (kind_.verifiesPins) list.push_back(kVerifyPinDirect);
  if (kind_.modifiesPins) list.push_back(kModifyPinDirect);
  list.push_back(kGetTlvProperties);
  return list;
}

Bytes Firmware::answerFeatureQuery() {
  // The list is made before the change, so the query that triggers it still describes the old
  // kind.
  Bytes list = features();
  if (++featureQueries_ == changeAtQuery_) kind_ = *nextKind_;
  return list;
}

Bytes Firmware::properties() const {
  // Tells the host whether features can be reached by pseudo-command, so it must agree with the
  // check in `pseudoCommand`.
  const uint8_t pseudoCommands = kind_.access == FeatureAccess::kPseudoCommand ? kOverTransmit : 0;
  return join({tlvByte(kMinPinSizeTag, kind_.minPinSize), tlvByte(kMaxPinSizeTag, kind_.maxPinSize),
               tlv(kFirmwareTag, bytesOf(kind_.firmware)), tlvByte(kPseudoCommandSupportTag, pseudoCommands),
               tlv(kVendorTag, littleEndian(kind_.vendorId, sizeof(uint16_t))),
               tlv(kProductTag, littleEndian(kind_.productId, sizeof(uint16_t)))});
}

std::optional<Bytes> Firmware::runFeature(uint32_t feature, ByteView input, Card& card) {
  // An ability the kind lacks is turned down here too, even if the host asks without having seen
  // it listed.
  if (feature == kVerifyPinDirect && kind_.verifiesPins) return keypad_.verify(input, kind_.pinCapacity, card);
  if (feature == kModifyPinDirect && kind_.modifiesPins) return keypad_.modify(input, kind_.pinCapacity, card);
  if (feature == kGetTlvProperties) return properties();
  return std::nullopt;
}

Bytes Firmware::runPseudoFeature(const Command& command, Card& card) {
  if (command.p2 == kListFeatures) return encodeAnswer({answerFeatureQuery()});
  // An unsupported feature becomes a refusal, which `pseudoCommand` catches and encodes.
  const Bytes output = valueOrRefuse(runFeature(command.p2, command.data, card), sw::kWrongParameters);
  // The output of a PIN feature is a status word, which becomes the pseudo-command's own.
  return command.p2 == kGetTlvProperties ? encodeAnswer({output}) : output;
}

}  // namespace sim
