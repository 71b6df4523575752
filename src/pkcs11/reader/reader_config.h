// What a reader says about itself, and the parsers of its answers.
#pragma once

#include <optional>

#include "tool/base/buffer.h"
#include "tool/base/byte_reader.h"
#include "tool/base/format.h"

namespace vornik {

// The features of PC/SC part 10 that we use.
inline constexpr uint8_t FEATURE_VERIFY_PIN_DIRECT = 0x06;
inline constexpr uint8_t FEATURE_MODIFY_PIN_DIRECT = 0x07;
inline constexpr uint8_t FEATURE_GET_TLV_PROPERTIES = 0x12;
inline constexpr uint8_t FEATURE_CCID_ESC_COMMAND = 0x13;

struct READER_CONFIG {
  // Control codes, or feature numbers in `ppduMode`; 0 for a feature that the reader lacks.
  uint32_t verifyPIN_CMD = 0;
  uint32_t modifyPIN_CMD = 0;
  uint32_t ccidESC_CMD = 0;
  uint16_t vendorID = 0;
  uint16_t productID = 0;
  bool ppduSupportESC = false;
  bool ppduSupportTransmit = false;
  FixedString<256> firmwareID;
  bool ppduMode = false;  // the features are reached through pseudo-commands, not through control calls
  uint8_t bMinPINSize = 0;
  uint8_t bMaxPINSize = 0;
};

// The signing reader's configuration record, by the tags of its values.
struct SWYS_CONFIG {
  bool complete = false;  // every value was read
  ByteArray<64> c1{};
  uint8_t c2 = 0;
  uint8_t c3 = 0;
  ByteArray<16> c4{};
  std::array<ByteArray<3>, 16> c5{};
  ByteArray<32> serial{};  // padded with blanks
  uint8_t c7 = 0;
  uint8_t c8 = 0;
  ByteArray<32> c9Hex{};  // padded with blanks
};

// One entry of the answer to GET_FEATURE_REQUEST.
struct ReaderFeature {
  uint8_t tag;
  uint32_t controlCode;
};
// Nothing for an entry whose length is not 4, or that is cut short.
std::optional<ReaderFeature> readerReadFeature(ByteReader& in);

// Takes what we use from the answer to FEATURE_GET_TLV_PROPERTIES, as far as that is well-formed.
void readerParseProperties(ByteView properties, READER_CONFIG& config);

// A configuration as the cache keeps it. Nothing comes of a value of another length.
Status readerConfigEncode(const READER_CONFIG& config, Buffer& encoded);
std::optional<READER_CONFIG> readerConfigDecode(ByteView encoded);

// The versions in a firmware text of the form "HulP53-xx.yy.zzzz"; nothing for any other.
struct ReaderFirmware {
  uint16_t versionWord;
  uint32_t build;
};
std::optional<ReaderFirmware> readerParseFirmwareId(std::string_view firmwareId);

// Stops at the first value that is missing or too long.
SWYS_CONFIG swysParseConfig(ByteView record);
// A view of the reader's serial in its configuration record.
Status swysFindSerial(ByteView record, ByteView& serial);

}  // namespace vornik
