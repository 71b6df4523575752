#include "sim/readers/signing_unit.h"

#include <ranges>

#include "sim/common/bytes.h"
#include "sim/common/tlv.h"

namespace sim {
namespace {

constexpr uint8_t kGetConfiguration = 0x39;
constexpr uint8_t kGetCertificate = 0x3A;
constexpr uint8_t kGenerateSignature = 0x40;
constexpr uint8_t kGetSignature = 0x41;
constexpr uint8_t kCertificateMap = 0x00;  // P1 of kGetCertificate

constexpr StatusWord kDeclined = 0x6553;
constexpr StatusWord kNoKey = 0x65A0;

constexpr Tag kDeviceMapTag = 0xC1;
constexpr Tag kAuthorityMapTag = 0xC2;

constexpr Tag kShownDataTag = 0xE0;
constexpr Tag kHiddenDataTag = 0xE1;
constexpr Tag kSignatureTag = 0xC1;
constexpr Tag kSignedDataTag = 0xC2;
constexpr Tag kSignerTag = 0xE9;
constexpr Tag kParametersTag = 0xEA;
constexpr Tag kKeyTag = 0xEB;
constexpr Tag kSignatureSizeTag = 0xEC;
constexpr Tag kFormatTag = 0xED;
constexpr uint8_t kFormat = 0x03;

// Only the serial number (C6) and the capabilities (C8) have a bearing on what the library does.
Bytes configuration(const SigningUnit& unit) {
  return tlv(0xE0, join({tlv(0xC1, bytesOf("Simulated signing reader")), tlvByte(0xC2, 1), tlvByte(0xC3, 0),
                         tlv(0xC4, bytesOf("1.00")), tlv(0xC5, fromHex("0001 0102")), tlv(0xC6, bytesOf(unit.serial)),
                         tlvByte(0xC7, 1), tlvByte(0xC8, unit.capabilities), tlv(0xC9, fromHex("0123456789ABCDEF"))}));
}

Bytes indexesOf(const std::map<uint8_t, Bytes>& certificates) {
  const auto indexes = std::views::keys(certificates);
  return {indexes.begin(), indexes.end()};
}

Bytes getCertificate(const SigningUnit& unit, const Command& command) {
  if (command.p1 == kCertificateMap) {
    return join({tlv(kDeviceMapTag, indexesOf(unit.deviceCertificates)),
                 tlv(kAuthorityMapTag, indexesOf(unit.authorityCertificates))});
  }
  const auto& store =
      unit.deviceCertificates.contains(command.p2) ? unit.deviceCertificates : unit.authorityCertificates;
  require(store.contains(command.p2), sw::kReferenceNotFound);
  return store.at(command.p2);
}

Bytes generateSignature(SigningUnit& unit, const Command& command) {
  const TlvList request(command.data);
  const Bytes shown = bytesOf(request.value(kShownDataTag));
  const Bytes hidden = bytesOf(request.find(kHiddenDataTag).value_or(ByteView()));
  require(request.has(kKeyTag) && request.has(kSignatureSizeTag) && request.byte(kFormatTag) == kFormat,
          sw::kWrongData);
  require(unit.key != nullptr, kNoKey);
  require(unit.personConfirms, kDeclined);
  unit.transactions.push_back({shown, hidden, unit.key(join({shown, hidden}))});
  return unit.transactions.back().signature;
}

Bytes getSignature(const SigningUnit& unit) {
  require(!unit.transactions.empty(), sw::kConditionsNotSatisfied);
  const SigningUnit::Transaction& last = unit.transactions.back();
  const Bytes parameters = join(
      {tlvByte(kKeyTag, 0), tlv(kSignatureSizeTag, bigEndian(last.signature.size(), 2)), tlvByte(kFormatTag, kFormat)});
  return join({tlv(kSignatureTag, last.signature), tlv(kSignedDataTag, last.shown),
               tlv(kSignerTag, bytesOf(unit.serial)), tlv(kParametersTag, parameters)});
}

}  // namespace

Bytes SigningUnit::run(const Command& command) {
  switch (command.ins) {
    case kGetConfiguration: return configuration(*this);
    case kGetCertificate: return getCertificate(*this, command);
    case kGenerateSignature: return generateSignature(*this, command);
    case kGetSignature: return getSignature(*this);
    default: throw Refusal(sw::kUnknownInstruction);
  }
}

}  // namespace sim
