#include "sim/readers/token_chip.h"

#include <array>
#include <cstring>

#include "sim/common/bytes.h"

namespace sim {
namespace {

constexpr uint32_t kVendorCode = 0x9C41264C;
constexpr uint32_t kEscapeCode = 0x3136B0;
constexpr std::array<uint8_t, 2> kEscapeReadConfiguration = {0x23, 0x01};

// A vendor call begins with one of these.
constexpr uint32_t kDeviceRequest = 1;
constexpr uint32_t kReadFirmwareRecord = 2;

constexpr uint8_t kVendorRead = 0xC0;
constexpr uint8_t kReadBuild = 0xA0;
constexpr uint8_t kReadConfiguration = 0xAC;
constexpr uint16_t kConfigurationSize = 0;
constexpr uint16_t kConfigurationData = 1;
constexpr size_t kBuildRecordSize = 24;
constexpr size_t kBuildOffset = 11;
constexpr uint8_t kDone = 0;

// A USB control request.
struct DeviceRequest {
  uint8_t type;
  uint8_t instruction;
  uint16_t value;
  uint16_t selector;
  uint16_t answerSize;  // with the status byte
};

std::optional<Bytes> read(const TokenChip& chip, const DeviceRequest& request) {
  if (request.instruction == kReadBuild) {
    return paddedTo(join({Bytes(kBuildOffset), bigEndian(chip.build, sizeof(uint32_t))}), kBuildRecordSize);
  }
  if (request.instruction != kReadConfiguration) return std::nullopt;
  if (request.selector == kConfigurationSize) return bigEndian(chip.configuration.size(), sizeof(uint16_t));
  if (request.selector == kConfigurationData) return chip.configuration;
  return std::nullopt;
}

std::optional<Bytes> deviceRequest(const TokenChip& chip, ByteView input) {
  DeviceRequest request{};
  if (input.size() != sizeof request) return std::nullopt;
  std::memcpy(&request, input.data(), sizeof request);
  const std::optional<Bytes> data = request.type == kVendorRead ? read(chip, request) : std::nullopt;
  if (!data || data->size() + sizeof kDone != request.answerSize) return std::nullopt;
  return join({*data, Bytes{kDone}});
}

}  // namespace

std::optional<Bytes> TokenChip::control(uint32_t code, ByteView input) const {
  if (code == kEscapeCode && equal(input, kEscapeReadConfiguration)) return configuration;

  uint32_t command = 0;
  if (code != kVendorCode || input.size() < sizeof command) return std::nullopt;
  std::memcpy(&command, input.data(), sizeof command);
  if (command == kDeviceRequest) return deviceRequest(*this, input.subspan(sizeof command));
  if (command == kReadFirmwareRecord)
    return join(
        {littleEndian(product, sizeof(uint16_t)), littleEndian(version, sizeof(uint16_t)), Bytes(sizeof(uint32_t))});
  return std::nullopt;
}

}  // namespace sim
