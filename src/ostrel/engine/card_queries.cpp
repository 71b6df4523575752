#include "ostrel/engine/card_queries.h"

#include <utility>

#include "ostrel/channel/applet.h"
#include "ostrel/channel/send.h"
#include "ostrel/engine/configuration.h"
#include "ostrel/engine/kept_values.h"
#include "ostrel/files/md_files.h"
#include "ostrel/keys/key_commands.h"
#include "property/property.h"
#include "tool/base/byte_reader.h"
#include "tool/base/scope_exit.h"

namespace vornik {
namespace {

constexpr char kCacheIdentify[] = "Core_Id";
constexpr char kCacheCplc[] = "CPLC_DATA";
constexpr char kCacheContactless[] = "ReaderCTL_%s";
constexpr char kCacheGlobalPin[] = "globalPin";
constexpr char kCacheEepromTrusty[] = "isEepromMemTrusty";

constexpr ByteArray<8> kCardManagerAid = {0xA0, 0x00, 0x00, 0x09, 0x3E, 0x43, 0x4D, 0x00};
constexpr ByteArray<8> kDefaultManagerAid = {0xA0, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00};

constexpr uint16_t kTagIdentify = 0x0103;
constexpr uint16_t kTagFreeEeprom = 0xDF35;
constexpr int kTaggedHeaderSize = 3;

// The values of "ReaderType".
constexpr int32_t kContactReader = 1;
constexpr int32_t kContactlessReader = 2;

// Asks for the applet's own user PIN, which a card with a global one does not have.
constexpr uint8_t kLocalPinQuery[] = {0xA0, 0x03, 0x83, 0x01, 0x81};

Status selectCardManager(TOKEN_CONTEXT& token) {
  Status rv = osr_selectByName(token, {});
  if (rv != kOk) rv = osr_selectByName(token, kCardManagerAid);
  if (rv != kOk) rv = osr_selectByName(token, kDefaultManagerAid);
  return rv;
}

Status askIdentify(TOKEN_CONTEXT& token, ByteArray<kIdentifySize>& identify) {
  const bool wasSelecting = std::exchange(token.osr.selecting, true);  // these commands are not for the applet
  const ScopeExit left([&] {
    token.osr.selecting = wasSelecting;
    token.osr.appletSelected = false;
  });
  TRY(selectCardManager(token));
  APDU apdu = osr_getDataCommand(token, kTagIdentify, kLeMax);
  TRY(osr_apduSend(token, SM_NOSM, apdu));
  return ByteReader(apdu.answer()).copyTo(identify);
}

Status getFixedObject(TOKEN_CONTEXT& token, uint16_t tag, MutableBytes out) {
  APDU apdu;
  ByteView value;
  TRY(osr_getDataObject(token, kSmCase2, tag, kTaggedHeaderSize + static_cast<int>(out.size()), apdu, value));
  return value.size() == out.size() ? copyBytes(value, out) : kErrFailed;
}

// The file tells about the interface and not about the card, so the caches of files must not answer for it.
Status askContactless(TOKEN_CONTEXT& token, bool& isCtl) {
  ByteArray<1> contents{};
  size_t length = 0;
  const Status rv = osr_readUncached(token, ReadMode::kNormal, kPathContactless, contents, length);
  isCtl = rv == kOk;
  return osr_allowRefusal(token, rv);
}

// `shown` is false where a setting has chosen the interface, since the card then has not shown it.
Status findContactless(TOKEN_CONTEXT& token, bool& isCtl, bool& shown) {
  const int32_t readerType = vkPropGetIntValue(kPropReaderType);
  shown = readerType != kContactReader && readerType != kContactlessReader;
  if (!shown) {
    isCtl = readerType == kContactlessReader;
    return kOk;
  }
  const CacheKey key(kCacheContactless, token.slot.name.c_str());
  if (const auto cached = cacheGetByte(osr_cacheFor(token, key), key)) {
    isCtl = *cached != 0;
    return kOk;
  }
  TRY(askContactless(token, isCtl));
  cacheSetByte(osr_cacheFor(token, key), key, isCtl);
  return kOk;
}

Status askGlobalPin(TOKEN_CONTEXT& token, bool& isGlobalPin) {
  APDU apdu = osr_command(token, kInsGetDataOdd, 0, kP2CurrentFile, kLeMax);
  apduAddData(apdu, kLocalPinQuery);
  TRY(osr_apduSendEx(token, kSmCase3, StatusWord::kKeep, apdu));
  isGlobalPin = apdu.status != kSwOk;
  return kOk;
}

Status askEepromTrusty(TOKEN_CONTEXT& token, bool& isTrusty) {
  APDU apdu = osr_getDataCommand(token, kTagFreeEeprom, kTaggedHeaderSize + sizeof(uint32_t));
  TRY(osr_apduSendEx(token, kSmCase2, StatusWord::kKeep, apdu));
  isTrusty = apdu.status == kSwOk;
  return kOk;
}

// A yes or no that `ask` gets from the card once.
Status cachedFinding(TOKEN_CONTEXT& token, const CacheKey& key, Status (*ask)(TOKEN_CONTEXT&, bool&), bool& finding) {
  if (const auto cached = cacheGetU32(osr_cacheFor(token, key), key)) {
    finding = *cached != 0;
    return kOk;
  }
  TRY(ask(token, finding));
  cacheSetU32(osr_cacheFor(token, key), key, finding);
  return kOk;
}

}  // namespace

// The identification stays in the shared cache: asking for it selects the card manager, which ends every login on the
// card, and each process that binds would end those of the others.
Status osr_getKelvarIdentification(TOKEN_CONTEXT& token) {
  const TraceScope trace(kConfigModule);
  return trace.run([&] {
    if (!cacheGetExact(osr_cacheFor(token, kCacheIdentify), kCacheIdentify, token.osr.identify)) {
      TRY(askIdentify(token, token.osr.identify));
      cacheSet(osr_cacheFor(token, kCacheIdentify), kCacheIdentify, token.osr.identify);
    }
    trace.buf("token->osr.identify", token.osr.identify);
    return kOk;
  });
}

bool osr_isRevisionBChip(const OSR_SHARED_STATE& osr) { return osr.identify[2] == 'V' && osr.identify[3] == 'Q'; }

Status osr_getCPLCData(TOKEN_CONTEXT& token, CplcData& cplc) {
  return TraceScope(kConfigModule).run([&] {
    if (cacheGetExact(osr_cacheFor(token, kCacheCplc), kCacheCplc, cplc)) return kOk;
    TRY(getFixedObject(token, kTagCplc, cplc));
    cacheSet(osr_cacheFor(token, kCacheCplc), kCacheCplc, cplc);
    return kOk;
  });
}

Status osr_CheckCTL(TOKEN_CONTEXT& token, bool& isCtl) {
  const TraceScope trace(kConfigModule);
  return trace.run([&] {
    token.osr.isCtlShown = false;
    bool shown = false;
    TRY(findContactless(token, isCtl, shown));
    token.osr.isCtlShown = shown;
    trace.flag("*isCtl", isCtl);
    return kOk;
  });
}

Status osr_isContactless(TOKEN_CONTEXT& token, bool& isCtl) {
  if (!token.osr.contactless) {
    bool found = false;
    TRY(osr_CheckCTL(token, found));
    token.osr.contactless = found;
  }
  isCtl = *token.osr.contactless;
  return kOk;
}

Status osr_isGlobalPin(TOKEN_CONTEXT& token, bool& isGlobalPin) {
  if (token.osr.globalPin) {
    isGlobalPin = *token.osr.globalPin;
    return kOk;
  }
  const TraceScope trace(kConfigModule);
  return trace.run([&] {
    bool found = false;
    TRY(cachedFinding(token, kCacheGlobalPin, askGlobalPin, found));
    token.osr.globalPin = found;
    isGlobalPin = found;
    trace.flag("*isGlobalPin", isGlobalPin);
    return kOk;
  });
}

Status osr_learnPinRef(TOKEN_CONTEXT& token, ROLES role) {
  if (role != ROLES_PIN_USER || token.osr.isNet) return kOk;
  bool isGlobalPin = false;
  return osr_isGlobalPin(token, isGlobalPin);
}

Status osr_isEepromMemTrusty(TOKEN_CONTEXT& token) {
  return TraceScope(kConfigModule).run([&] {
    return cachedFinding(token, kCacheEepromTrusty, askEepromTrusty, token.osr.isEepromMemTrusty);
  });
}

Status osr_getAvailableEepromMem(TOKEN_CONTEXT& token, uint32_t& bytes) {
  const TraceScope trace(kConfigModule);
  return trace.run([&] {
    ByteArray<sizeof(bytes)> value{};
    TRY(getFixedObject(token, kTagFreeEeprom, value));
    bytes = ByteReader(value).u32be();
    trace.dec("*bytes", bytes);
    return kOk;
  });
}

}  // namespace vornik
