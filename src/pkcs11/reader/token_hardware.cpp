#include "pkcs11/reader/token_hardware.h"

#include "pkcs11/reader/reader_cache.h"
#include "pkcs11/reader/reader_features.h"
#include "pkcs11/reader/token_identity.h"
#include "pkcs11/token/token.h"
#include "tool/pcsc/pcsc.h"

namespace vornik {
namespace {

constexpr uint32_t kVendorControlCode = 0x9C41264C;
constexpr uint32_t kVendorReaderCommand = 1;
constexpr uint32_t kVendorFirmwareRecord = 2;

constexpr uint8_t kChipClass = 0xC0;
constexpr size_t kMaxChipAnswer = 255;  // with its status byte
constexpr uint8_t kChipOk = 0x00;

constexpr uint8_t kInsFirmwareInfo = 0xA0;
constexpr size_t kFirmwareInfoSize = 24;
constexpr size_t kBuildOffset = 11;
constexpr uint32_t kUnsetBuild = 0x12345678;
constexpr char kKeyFwBuild[] = "fwBuild";

constexpr uint8_t kInsCfgBlock = 0xAC;
constexpr uint16_t kSelectBlockSize = 0;
constexpr uint16_t kSelectBlock = 1;

constexpr uint32_t kEscapeControlCode = 0x3136B0;
constexpr ByteArray<2> kEscapeReadCfgBlock = {0x23, 0x01};

// The call that failed is not repeated.
Status reconnectIfLost(TOKEN_CONTEXT& token, Status rv) {
  return pcscDropLostConnection(token, rv) ? token.slotType->reset(token.slot) : rv;
}

Status askChipForBuild(TOKEN_CONTEXT& token, uint32_t& build) {
  ByteArray<kFirmwareInfoSize> info{};
  TRY(tokenReaderCommand(token, kInsFirmwareInfo, 0, info));
  const uint32_t value = ByteReader(ByteView(info).subspan(kBuildOffset)).u32be();
  build = value == kUnsetBuild ? 0 : value;
  return kOk;
}

// A chip that refuses has no block.
Status emptyUnlessPassing(Status rv) { return isPassingFailure(rv) ? rv : kOk; }

void traceCfgBlock(const CfgBlock& block) {
  kTrace.record("out", block.view(), cfgBlockTracePrinter).message("CFG BLOCK");
}

}  // namespace

Status tokenVendorCommand(TOKEN_CONTEXT& token, uint32_t command, ByteView data, MutableBytes out, size_t& length) {
  Buffer input;
  if (input.build([&](ByteWriter& writer) { writer.u32le(command).bytes(data); }) != kOk) return CKR_HOST_MEMORY;
  return readerControl(token, kVendorControlCode, input, out, length);
}

Status tokenReaderCommand(TOKEN_CONTEXT& token, uint8_t instruction, uint16_t selector, MutableBytes out) {
  if (out.size() >= kMaxChipAnswer) return CKR_FUNCTION_FAILED;
  ByteArray<kMaxChipAnswer> storage{};
  const MutableBytes answer = MutableBytes(storage).first(out.size() + 1);
  ByteArray<8> command{};
  ByteWriter(command)
      .u8(kChipClass)
      .u8(instruction)
      .u16le(0)
      .u16le(selector)
      .u16le(static_cast<uint16_t>(answer.size()));

  size_t length = 0;
  TRY(tokenVendorCommand(token, kVendorReaderCommand, command, answer, length));
  if (length != answer.size() || answer.back() != kChipOk) return CKR_DEVICE_ERROR;
  return ByteReader(answer).copyTo(out);
}

FirmwareRecord fwRecordDecode(const FirmwareBytes& bytes) {
  ByteReader in(bytes);
  return {in.u16le(), in.u16le(), in.array<4>()};
}

FirmwareBytes fwRecordEncode(const FirmwareRecord& record) {
  FirmwareBytes bytes{};
  ByteWriter(bytes).u16le(record.productWord).u16le(record.versionWord).bytes(record.further);
  return bytes;
}

Status tokenReadFwRecord(TOKEN_CONTEXT& token) {
  if (token.fwLoaded) return kOk;
  FirmwareBytes answer{};
  size_t length = 0;
  TRY(tokenVendorCommand(token, kVendorFirmwareRecord, {}, answer, length));
  token.fw = fwRecordDecode(answer);
  token.fwLoaded = true;
  return kOk;
}

Status tokenReadReaderFwInfo(TOKEN_CONTEXT& token, uint32_t* build) {
  if (token.fwLoaded && !build) return kOk;
  if (!readerHasControl(token)) return CKR_FUNCTION_FAILED;
  READER_CONFIG config;
  TRY(reconnectIfLost(token, getReaderConfigOnly(token, config)));

  // A regular reader gives its configuration only to whoever asks first.
  if (config.productID == 0) config = ppadGetCachedConfig(token).value_or(config);

  const auto firmware = readerParseFirmwareId(config.firmwareID.view()).value_or(ReaderFirmware{});
  if (!token.fwLoaded) token.fw = {.productWord = config.productID, .versionWord = firmware.versionWord};
  token.fwLoaded = true;
  if (build) *build = firmware.build;
  return kOk;
}

uint32_t tokenReadFwBuild(TOKEN_CONTEXT& token) {
  if (const auto cached = cacheGetU32(token.publicCache, kKeyFwBuild)) return *cached;
  uint32_t build = 0;
  const Status fromChip = askChipForBuild(token, build);
  const Status fromText = fromChip == kOk ? kOk : tokenReadReaderFwInfo(token, &build);
  if (!isPassingFailure(fromChip) && !isPassingFailure(fromText)) cacheSetU32(token.publicCache, kKeyFwBuild, build);
  return build;
}

Status tokenReadCfgBlock(TOKEN_CONTEXT& token, CfgBlock& block) {
  if (!(tokenFlags(token) & kTokenHasCfgBlock)) return CKR_FUNCTION_FAILED;
  block.clear();

  ByteArray<sizeof(uint16_t)> sizeBytes{};
  Status rv = tokenReaderCommand(token, kInsCfgBlock, kSelectBlockSize, sizeBytes);
  if (rv != kOk) return emptyUnlessPassing(rv);
  const size_t size = ByteReader(sizeBytes).u16be();
  if (size > kMaxCfgBlockSize) return kErrFailed;

  rv = tokenReaderCommand(token, kInsCfgBlock, kSelectBlock, block.storage().first(size));
  if (rv != kOk) return emptyUnlessPassing(rv);
  TRY(block.resize(size));
  traceCfgBlock(block);
  return kOk;
}

Status tokenReadCfgBlockEscape(TOKEN_CONTEXT& token, CfgBlock& block) {
  if (const Status rv = readerControl(token, kEscapeControlCode, kEscapeReadCfgBlock, block); rv != kOk) {
    block.clear();
    return reconnectIfLost(token, rv);
  }
  traceCfgBlock(block);
  return kOk;
}

}  // namespace vornik
