#include "pkcs11/reader/reader_config.h"

#include <charconv>

#include "tool/pcsc/tlv.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

enum ReaderProperty : uint8_t {
  kMinPinSize = 0x06,
  kMaxPinSize = 0x07,
  kFirmwareId = 0x08,
  kPpduSupport = 0x09,
  kVendorId = 0x0B,
  kProductId = 0x0C,
};
constexpr uint8_t kPpduByTransmit = 0x01;
constexpr uint8_t kPpduByEscape = 0x02;

constexpr size_t kFirmwareIdSize = 256;
constexpr size_t kEncodedPadding = 2;

constexpr uint16_t kSwysTagSerial = 0xC6;

void takeProperty(uint8_t tag, ByteView value, READER_CONFIG& config) {
  ByteReader in(value);
  switch (tag) {
    case kMinPinSize: config.bMinPINSize = in.u8(); break;
    case kMaxPinSize: config.bMaxPINSize = in.u8(); break;
    case kFirmwareId: config.firmwareID = decltype(config.firmwareID)(asText(value)); break;
    case kVendorId: config.vendorID = in.u16le(); break;
    case kProductId: config.productID = in.u16le(); break;
    case kPpduSupport:
      config.ppduSupportTransmit = in.peek() & kPpduByTransmit;
      config.ppduSupportESC = in.peek() & kPpduByEscape;
      break;
    default: break;
  }
}

// Takes a number, and the dot behind it, off the front of `text`. 0 when there is none.
uint32_t takeDecimalField(std::string_view& text) {
  uint32_t value = 0;
  const char* const end = text.data() + text.size();
  text = {std::from_chars(text.data(), end, value).ptr, end};
  if (text.starts_with('.')) text.remove_prefix(1);
  return value;
}

Status swysFind(ByteView record, uint16_t tag, size_t capacity, ByteView& value) {
  TRY(apduFindTag(record, TlvScope::kInsideOuter, tag, value));
  return value.size() <= capacity ? kOk : kErrBufferTooSmall;
}

Status swysCopy(ByteView record, uint16_t tag, MutableBytes field, uint8_t pad = 0) {
  ByteView value;
  TRY(swysFind(record, tag, field.size(), value));
  copyPadded(value, field, pad);
  return kOk;
}

Status swysCopyPairs(ByteView record, uint16_t tag, std::span<ByteArray<3>> entries) {
  ByteView value;
  TRY(swysFind(record, tag, SIZE_MAX, value));
  ByteReader in(value);
  for (ByteArray<3>& entry : entries) copyPadded(in.bytes(2), entry);
  return kOk;
}

Status swysCopyAsHex(ByteView record, uint16_t tag, MutableBytes field) {
  ByteView value;
  TRY(swysFind(record, tag, field.size() / 2, value));
  ByteWriter out(field);
  for (const uint8_t byte : value) out.bytes(asBytes(FixedString<3>::format("%02X", byte).view()));
  return out.fill(' ', field.size() - out.size()).status();
}

Status swysCopyFields(ByteView record, SWYS_CONFIG& config) {
  TRY(swysCopy(record, 0xC1, config.c1));
  TRY(swysCopy(record, 0xC2, mutableBytesOf(config.c2)));
  TRY(swysCopy(record, 0xC3, mutableBytesOf(config.c3)));
  TRY(swysCopy(record, 0xC4, config.c4));
  TRY(swysCopyPairs(record, 0xC5, config.c5));
  TRY(swysCopy(record, kSwysTagSerial, config.serial, ' '));
  TRY(swysCopy(record, 0xC7, mutableBytesOf(config.c7)));
  TRY(swysCopy(record, 0xC8, mutableBytesOf(config.c8)));
  return swysCopyAsHex(record, 0xC9, config.c9Hex);
}

}  // namespace

std::optional<ReaderFeature> readerReadFeature(ByteReader& in) {
  const uint8_t tag = in.u8();
  const uint8_t length = in.u8();
  const uint32_t controlCode = in.u32be();
  if (length != sizeof controlCode || !in.ok()) {
    kTrace.dec("p->length", length).message("Incorrect length.ABORT");
    return std::nullopt;
  }
  kTrace.hex("p->tag", tag).dec("p->length", length).hex("p->value", controlCode).message("Reader capabilities");
  return ReaderFeature{tag, controlCode};
}

void readerParseProperties(ByteView properties, READER_CONFIG& config) {
  for (ByteReader in(properties); !in.empty();) {
    const uint8_t tag = in.u8();
    const ByteView value = in.bytes(in.u8());
    if (!value.empty()) takeProperty(tag, value, config);
  }
}

Status readerConfigEncode(const READER_CONFIG& config, Buffer& encoded) {
  const ByteView firmware = asBytes(config.firmwareID.view());
  return encoded.build([&](ByteWriter& out) {
    out.u32le(config.verifyPIN_CMD).u32le(config.modifyPIN_CMD).u32le(config.ccidESC_CMD);
    out.u16le(config.vendorID).u16le(config.productID);
    out.u32le(config.ppduSupportESC ? kPpduByEscape : 0).u32le(config.ppduSupportTransmit);
    out.bytes(firmware).fill(0, kFirmwareIdSize - firmware.size());
    out.u32le(config.ppduMode).u8(config.bMinPINSize).u8(config.bMaxPINSize).fill(0, kEncodedPadding);
  });
}

std::optional<READER_CONFIG> readerConfigDecode(ByteView encoded) {
  ByteReader in(encoded);
  const READER_CONFIG config{
      .verifyPIN_CMD = in.u32le(),
      .modifyPIN_CMD = in.u32le(),
      .ccidESC_CMD = in.u32le(),
      .vendorID = in.u16le(),
      .productID = in.u16le(),
      .ppduSupportESC = in.u32le() != 0,
      .ppduSupportTransmit = in.u32le() != 0,
      .firmwareID = decltype(config.firmwareID)(asText(in.bytes(kFirmwareIdSize))),
      .ppduMode = in.u32le() != 0,
      .bMinPINSize = in.u8(),
      .bMaxPINSize = in.u8(),
  };
  in.skip(kEncodedPadding);
  return in.finish() == kOk ? std::optional(config) : std::nullopt;
}

std::optional<ReaderFirmware> readerParseFirmwareId(std::string_view firmwareId) {
  constexpr std::string_view kPrefix = "HulP53-";
  if (!firmwareId.starts_with(kPrefix)) return std::nullopt;
  firmwareId.remove_prefix(kPrefix.size());
  const uint32_t low = takeDecimalField(firmwareId);
  const uint32_t high = takeDecimalField(firmwareId);
  return ReaderFirmware{static_cast<uint16_t>(high * 256 + low), takeDecimalField(firmwareId)};
}

SWYS_CONFIG swysParseConfig(ByteView record) {
  SWYS_CONFIG config;
  config.complete = swysCopyFields(record, config) == kOk;
  return config;
}

Status swysFindSerial(ByteView record, ByteView& serial) { return swysFind(record, kSwysTagSerial, SIZE_MAX, serial); }

}  // namespace vornik
