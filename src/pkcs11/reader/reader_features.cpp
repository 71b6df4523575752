#include "pkcs11/reader/reader_features.h"

#include "pkcs11/reader/reader_cache.h"
#include "pkcs11/token/token.h"
#include "property/property.h"
#include "tool/base/text.h"
#include "tool/pcsc/exchange.h"
#include "tool/pcsc/pcsc.h"
#include "tool/pcsc/status_words.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr uint32_t kGetFeatureRequest = 0x313520;
constexpr size_t kMaxFeaturesSize = 256;
constexpr size_t kMaxPropertiesSize = 2000;

// The pseudo-command of PC/SC part 10. Its second parameter is a feature, or asks for the list of them.
constexpr uint8_t kClaPseudo = 0xFF;
constexpr uint8_t kInsFeature = 0xC2;
constexpr uint8_t kP1Feature = 0x01;
constexpr uint8_t kListFeatures = 0x00;

constexpr uint8_t kInsSwysProperties = 0x39;

void traceConfig(const READER_CONFIG& config) {
  kTrace.hex("cfg->verifyPIN_CMD", config.verifyPIN_CMD)
      .hex("cfg->modifyPIN_CMD", config.modifyPIN_CMD)
      .hex("cfg->ccidESC_CMD", config.ccidESC_CMD)
      .hex("cfg->vendorID", config.vendorID)
      .hex("cfg->productID", config.productID)
      .dec("cfg->ppduSupportESC", config.ppduSupportESC)
      .dec("cfg->ppduSupportTransmit", config.ppduSupportTransmit)
      .str("cfg->firmwareID", config.firmwareID.c_str())
      .dec("cfg->ppduMode", config.ppduMode)
      .dec("cfg->bMinPINSize", config.bMinPINSize)
      .dec("cfg->bMaxPINSize", config.bMaxPINSize)
      .message("Feature found");
}

void takeFeature(uint8_t feature, uint32_t command, READER_CONFIG& config) {
  if (feature == FEATURE_VERIFY_PIN_DIRECT) config.verifyPIN_CMD = command;
  if (feature == FEATURE_MODIFY_PIN_DIRECT) config.modifyPIN_CMD = command;
  if (feature == FEATURE_CCID_ESC_COMMAND) config.ccidESC_CMD = command;
}

Status readPropertiesIOCTL(TOKEN_CONTEXT& token, uint32_t code, READER_CONFIG& config) {
  SecretBytes<kMaxPropertiesSize> properties;
  const Status rv = readerControl(token, code, {}, properties);
  if (rv == kOk) readerParseProperties(properties, config);
  return isPassingFailure(rv) ? rv : kOk;  // a reader may list this feature and yet refuse it
}

Status readReaderConfigIOCTL(TOKEN_CONTEXT& token, READER_CONFIG& config) {
  SecretBytes<kMaxFeaturesSize> features;
  TRY(readerControl(token, kGetFeatureRequest, {}, features));
  if (features.empty()) return CKR_FUNCTION_FAILED;

  READER_CONFIG found;
  for (ByteReader in(features); !in.empty();) {
    const auto feature = readerReadFeature(in);
    if (!feature) return CKR_FUNCTION_FAILED;
    takeFeature(feature->tag, feature->controlCode, found);
    if (feature->tag == FEATURE_GET_TLV_PROPERTIES) TRY(readPropertiesIOCTL(token, feature->controlCode, found));
  }
  traceConfig(found);
  config = found;
  return kOk;
}

Status askReader(TOKEN_CONTEXT& token, APDU apdu, Buffer& answer) {
  TRY(readerExchangePPDU(token, apdu));
  return answer.assign(apdu.answer()) == kOk ? kOk : CKR_HOST_MEMORY;
}

Status askFeature(TOKEN_CONTEXT& token, uint8_t feature, Buffer& answer) {
  return askReader(token, readerFeatureCommand(feature), answer);
}

Status readReaderConfigPPDU(TOKEN_CONTEXT& token, READER_CONFIG& config) {
  Buffer features;
  TRY(askFeature(token, kListFeatures, features));

  READER_CONFIG found;
  for (const uint8_t feature : features) {
    takeFeature(feature, feature, found);
    if (feature != FEATURE_GET_TLV_PROPERTIES) continue;
    Buffer properties;
    TRY(askFeature(token, feature, properties));
    readerParseProperties(properties, found);
  }
  found.ppduMode = found.verifyPIN_CMD != 0;
  config = found;
  return kOk;
}

Status identifyReader(TOKEN_CONTEXT& token, READER_CONFIG& config, Buffer& swysRecord) {
  Status rv = readReaderConfigIOCTL(token, config);
  if (rv != kOk && swysIsSigningReader(token)) rv = readReaderConfigPPDU(token, config);

  Status last = rv;
  if (config.verifyPIN_CMD == 0) {
    token.slot.pcsc.readerType = kReaderRegular;
  } else {
    last = swysReadProperties(token, swysRecord);
    token.slot.pcsc.readerType = swysRecord.empty() ? kReaderPinPad : kReaderSigning;
  }
  if (!isPassingFailure(last)) ppadSetCachedReaderInfo(token, config, swysRecord);
  return rv;
}

}  // namespace

Status getReaderConfig(TOKEN_CONTEXT& token, READER_CONFIG& config, Buffer& swysRecord) {
  const TraceScope trace(kReaderModule);
  return trace.run([&] {
    config = {};
    swysRecord.clear();
    if (vkPropGetIntValue(kPropNoPinPad) != 0) {
      token.slot.pcsc.readerType = kReaderRegular;
    } else if (!isPcscSlotType(token.slotType)) {
      trace.message("Not a PCSC slot, return");
    } else if (token.slot.pcsc.readerType == kReaderRegular) {
      trace.message("Slot is regular, return");
    } else if (ppadGetCachedReaderInfo(token, config, swysRecord) != kOk) {
      return identifyReader(token, config, swysRecord);
    }
    return kOk;
  });
}

Status getReaderConfigOnly(TOKEN_CONTEXT& token, READER_CONFIG& config) {
  Buffer swysRecord;
  return getReaderConfig(token, config, swysRecord);
}

SWYS_CONFIG swysGetConfig(TOKEN_CONTEXT& token) {
  READER_CONFIG config;
  Buffer record;
  return getReaderConfig(token, config, record) == kOk ? swysParseConfig(record) : SWYS_CONFIG{};
}

Status swysReadProperties(TOKEN_CONTEXT& token, Buffer& record) {
  return askReader(token, apduInit(kApduBer, kClaSwys, kInsSwysProperties, 0x00, 0x00, kLeMax), record);
}

bool swysIsSigningReader(const TOKEN_CONTEXT& token) {
  PropString setting;
  if (vkPropGetStr(kPropSwysReaderName, setting) != kOk) return false;
  std::string_view rest = setting.view();
  for (auto name = toolTokenize(rest); !name.empty(); name = toolTokenize(rest)) {
    if (equalIgnoringCase(token.slot.name.view().substr(0, name.size()), name)) return true;
  }
  return false;
}

APDU readerFeatureCommand(uint8_t feature) {
  return apduInit(kApduBer, kClaPseudo, kInsFeature, kP1Feature, feature, kLeMax);
}

Status readerExchangePPDU(TOKEN_CONTEXT& token, APDU& apdu) {
  TRY(apduExchange(token, apdu, StatusWord::kKeep));
  return apduSwysStatusToError(token.osr.isPlusCard, apdu.status);
}

Status readerControl(TOKEN_CONTEXT& token, uint32_t code, ByteView in, MutableBytes out, size_t& length) {
  if (!readerHasControl(token)) return CKR_FUNCTION_FAILED;
  return token.slotType->ioctl(token.slot, code, in, out, length);
}

bool readerHasControl(const TOKEN_CONTEXT& token) { return token.slotType && token.slotType->ioctl; }

}  // namespace vornik
