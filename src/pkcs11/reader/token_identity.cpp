#include "pkcs11/reader/token_identity.h"

#include "pkcs11/reader/reader_cache.h"
#include "pkcs11/reader/token_hardware.h"
#include "pkcs11/token/token_list.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constexpr TraceModule kModule{"CardToken", kTraceCategoryApi};

constexpr char kKeyFirmware[] = "fw";
constexpr char kKeyCfgBlock[] = "cfgBlock";

constexpr uint16_t kSeries6 = 0x0600;
constexpr uint16_t kSeries7 = 0x0700;
constexpr uint8_t kFirstVersionWithCfgBlock = 2;

// A dry run reaches no device, so what it finds is worth nothing.
void remember(TOKEN_CONTEXT& token, const char* key, ByteView value) {
  if (!token.isDryRun()) cacheSet(token.publicCache, key, value);
}

Status loadWholeBlock(TOKEN_CONTEXT& token, CfgBlock& block) {
  size_t length = 0;
  if (vkCacheGet(token.publicCache, kKeyCfgBlock, block.storage(), length) == kOk) return block.resize(length);

  TRY(block.resize(kMaxCfgBlockSize));
  const auto getCfgBlock = token.cardTokenClass ? token.cardTokenClass->getCfgBlock : nullptr;
  if (getCfgBlock) TRY(getCfgBlock(token, block));
  remember(token, kKeyCfgBlock, block);
  return getCfgBlock ? kOk : kErrNotFound;
}

// Before series 6 the version word holds four fields.
struct PackedVersion {
  explicit PackedVersion(uint16_t word) : a(word & 7), b(word >> 3 & 0x1F), c(word >> 8 & 0x1F), d(word >> 13) {}
  int a, b, c, d;
};

}  // namespace

Status cardLoadFwRecord(TOKEN_CONTEXT& token) {
  if (token.fwLoaded) return kOk;
  if (FirmwareBytes cached{}; cacheGetExact(token.publicCache, kKeyFirmware, cached)) {
    token.fw = fwRecordDecode(cached);
    token.fwLoaded = true;
    return kOk;
  }
  token.fw = {};
  TRY(getTokenKind(token) == kTokenKindTokenReader ? tokenReadFwRecord(token) : tokenReadReaderFwInfo(token));
  // An empty record may only mean that the reader could not be asked, and then its answer was not cached either.
  const bool found = token.fw.productWord != 0 || ppadCheckCachedReader(token) == kOk;
  if (found) remember(token, kKeyFirmware, fwRecordEncode(token.fw));
  return kOk;
}

Status cardLoadCfgBlock(TOKEN_CONTEXT& token, uint8_t tag, CfgBlock& out) {
  CfgBlock block;
  TRY(loadWholeBlock(token, block));
  return out.assign(tag == kCfgWholeBlock ? block.view() : cfgBlockFind(block, tag));
}

uint32_t tokenFlags(TOKEN_CONTEXT& token) {
  const FirmwareRecord fw = cardLoadFwRecord(token) == kOk ? token.fw : FirmwareRecord{};
  if (fw.productWord == 0) return kTokenUnidentified;
  if (fw.productWord < kSeries6) return kTokenBeforeSeries6;

  const bool early = static_cast<uint8_t>(fw.versionWord) < kFirstVersionWithCfgBlock;
  if (fw.productWord < kSeries7) return fw.productWord == kSeries6 && early ? kTokenEarlySeries6 : kTokenHasCfgBlock;
  return kTokenSeries7OrLater | (fw.productWord == kSeries7 && early ? kTokenEarlySeries7 : kTokenHasCfgBlock);
}

ByteArray<4> tokenGetHwInfo(TOKEN_CONTEXT& token) {
  ByteArray<4> info{};
  if (CfgBlock value; cardLoadCfgBlock(token, kCfgHwVersion, value) == kOk) copyPadded(value, info);
  return info;
}

uint16_t tokenGetHwVersion(TOKEN_CONTEXT& token) { return tokenGetHwInfo(token).front(); }

uint16_t tokenGetFwVersion(TOKEN_CONTEXT& token) {
  const uint32_t flags = tokenFlags(token);
  if (flags & kTokenUnidentified) return 0;
  if (flags & kTokenBeforeSeries6) return static_cast<uint16_t>(PackedVersion(token.fw.versionWord).d << 8);
  return token.fw.versionWord;
}

Status cardGetTokenHW(TOKEN_CONTEXT& token, uint16_t& version) {
  TraceScope(kModule).run([&] { version = tokenGetHwVersion(token); });
  return kOk;
}

Status cardGetTokenFW(TOKEN_CONTEXT& token, uint16_t& version) {
  TraceScope(kModule).run([&] { version = tokenGetFwVersion(token); });
  return kOk;
}

CfgBlock tokenGetCfgBlockData(TOKEN_CONTEXT& token) {
  const TokenKind kind = getTokenKind(token);
  CfgBlock block;
  if ((tokenFlags(token) & kTokenHasCfgBlock) || kind == kTokenKindJavaCard || kind == kTokenKindMd) {
    ignoreStatus(cardLoadCfgBlock(token, kCfgWholeBlock, block));
  }
  return block;
}

TokenDescription tokenGetDescription(TOKEN_CONTEXT& token) {
  const uint32_t flags = tokenFlags(token);
  const uint16_t product = token.fw.productWord;
  const uint16_t version = token.fw.versionWord;
  const int low = version & 0xFF;
  const int high = version >> 8;

  if (flags & kTokenHasCfgBlock) {
    const auto [a, b, c, d] = tokenGetHwInfo(token);
    return TokenDescription::format("Token %d.%d.%d.%d %d.%d.%d", a, b, c, d, low, high, tokenReadFwBuild(token));
  }
  if (flags & kTokenEarlySeries6) return TokenDescription::format("Token P%04x F%d.%d", product, low, high);
  if (flags & kTokenEarlySeries7) {
    return TokenDescription::format("Token P%04x F%d.%d.%d", product, low, high, tokenReadFwBuild(token));
  }
  if (getTokenKind(token) == kTokenKindJavaCard) return TokenDescription("Token JC");
  if (product == 0 && version == 0) return TokenDescription("N/A");
  const auto [a, b, c, d] = PackedVersion(version);
  return TokenDescription::format("Token P%04x F%d.%d.%d.%d", product, a, b, c, d);
}

}  // namespace vornik
