/*
 * Reads and writes the files in which a card describes itself, and hands their decoded contents to
 * the rest of the engine. The optional files go through readOptionalFile, which keeps even their
 * absence in the public cache, while the secure messaging conditions are kept in the private one.
 * For a .NET card the read-only byte comes from osrnet_getCardProperty, and the optional files and
 * the property file count as not found.
 */
#include "ostrel/engine/configuration.h"

#include "ostrel/channel/send.h"
#include "ostrel/engine/card_queries.h"
#include "ostrel/files/file_cache.h"
#include "ostrel/files/md_files.h"
#include "ostrel/net/net_card.h"
#include "ostrel/net/net_keys.h"
#include "pkcs11/object/attribute.h"
#include "pkcs11/reader/token_hardware.h"

namespace vornik {
namespace {

constexpr char kCacheConfigFile[] = "osrProductIdCfg";
constexpr char kCacheKeyContainerConfig[] = "osrContainerCfg";
// Cached in place of the contents, so that a file known to be missing can be told from one not yet
// asked for.
constexpr uint32_t kMissingFileMarker = 0x12345678;

// A file that most cards lack. `key` caches its contents, or that it is missing.
Status readOptionalFile(TOKEN_CONTEXT& token, const SCARD_PATH& path, const CacheKey& key, Buffer& contents) {
  if (token.osr.isNet) return kErrNotFound;
  if (cacheGet(token.publicCache, key, contents)) {
    return equalBytes(contents, bytesOf(kMissingFileMarker)) ? kErrNotFound : kOk;
  }
  const Status rv = osr_READ(token, path, contents);
  if (rv == kOk) cacheSet(token.publicCache, key, contents);
  // Other failures are not cached, so the next call asks the card again.
  if (rv == kErrNotFound) cacheSetU32(token.publicCache, key, kMissingFileMarker);
  return rv;
}

Status readNetCardProps(TOKEN_CONTEXT& token, CARD_PROPS& props) {
  // Filled apart, so that `props` stays as it was when the card gives no answer.
  CARD_PROPS read;
  read.max_containers = kNetMaxContainers;
  TRY(osrnet_getCardProperty(token, kNetPropReadOnly, 0, Caching::kOn, mutableBytesOf(read.readOnly)));
  props = read;
  return kOk;
}

}  // namespace

Status osr_readCardProps(TOKEN_CONTEXT& token, CARD_PROPS& props) {
  const TraceScope trace(kConfigModule);
  return trace.run([&] {
    if (token.osr.isNet) return readNetCardProps(token, props);
    StoredCardProps stored{};
    TRY(osr_readRecord(token, kPathCardProps, stored));
    props = decodeCardProps(stored);
    trace.dec("cardProp->max_containers", props.max_containers);
    return kOk;
  });
}

Status osr_writeCardProps(TOKEN_CONTEXT& token, const CARD_PROPS& props) {
  return TraceScope(kConfigModule).run([&] {
    // Success for a .NET card though nothing is written, whereas osr_setPropertyEx answers
    // kErrNotFound for one.
    return token.osr.isNet ? kOk : osr_writeRecord(token, kPathCardProps, encodeCardProps(props));
  });
}

// A card whose properties cannot be read does not count as writable: the caller gets the error of
// the read.
Status osr_requireWritable(TOKEN_CONTEXT& token) {
  CARD_PROPS props;
  TRY(osr_readCardProps(token, props));
  return props.readOnly != 0 ? CKR_TOKEN_WRITE_PROTECTED : kOk;
}

Status osr_getCardProperty(TOKEN_CONTEXT& token, uint8_t& readOnly) {
  // The type is checked before the card is read. In either failure `readOnly` is left alone.
  if (token.osr.smartCardType != kCardTypeJava7) return CKR_FUNCTION_FAILED;
  constexpr int kReadOnlyProperty = 2;
  const TraceScope trace(kConfigModule, "getCardPropertyInternal");
  trace.dec("property", kReadOnlyProperty);
  return trace.run([&] {
    CARD_PROPS props;
    TRY(osr_readCardProps(token, props));
    readOnly = props.readOnly;
    return kOk;
  });
}

Status osrmd_readCFGData(TOKEN_CONTEXT& token, ATT_NODE& attribute) {
  return TraceScope(kConfigModule).run([&] {
    Buffer file;
    TRY(readOptionalFile(token, kPathConfigFile, kCacheConfigFile, file));
    ByteView value;
    TRY(findConfigValue(file, attribute.type, value));
    // `value` points into `file`, so it is copied out while `file` still exists.
    attCopyOut(attribute, value);
    return kOk;
  });
}

Status osr_findConfiguredValue(TOKEN_CONTEXT& token, ATT_NODE& attribute, bool& found) {
  const Status rv = osrmd_readCFGData(token, attribute);
  // Taken from the first status, since the next line forgives some failures. A file of another
  // version thus counts as having no value, and the caller goes on to its default.
  found = rv == kOk;
  return osr_allowRefusal(token, allowStatus(CKR_FUNCTION_FAILED, rv));
}

Status osr_getPropertyEx(TOKEN_CONTEXT& token, PROPERTY_FILE& properties) {
  return TraceScope(kConfigModule).run([&] {
    if (token.osr.isNet) return kErrNotFound;
    StoredPropertyFile stored{};
    TRY(osr_readRecord(token, kPathPropertyFile, stored));
    properties = decodePropertyFile(stored);
    return kOk;
  });
}

Status osr_setPropertyEx(TOKEN_CONTEXT& token, const PROPERTY_FILE& properties) {
  return TraceScope(kConfigModule).run([&] {
    return token.osr.isNet ? kErrNotFound : osr_writeRecord(token, kPathPropertyFile, encodePropertyFile(properties));
  });
}

// New files and keys get their protection from this, so it is never taken from the cache that any user can write.
Status osr_GetSMACInfo(TOKEN_CONTEXT& token, SmacInfo& info) {
  return TraceScope(kConfigModule).run([&] {
    const CacheKey key(kCacheFileData, cardPathToString(kPathSmCapability).c_str());
    if (cacheGetExact(token.privateCache, key, info)) return kOk;

    SmacInfo read{};
    size_t length = 0;
    // A missing file is no failure: `read` keeps its zeros, and these are cached like an answer.
    // Any other failure returns here, before the cache or `info` is touched.
    TRY(allowStatus(kErrNotFound, osr_readUncached(token, ReadMode::kNormal, kPathSmCapability, read, length)));
    cacheSet(token.privateCache, key, read);
    info = read;
    return kOk;
  });
}

Status osr_getKeyContainerConfig(TOKEN_CONTEXT& token, KeyContainerConfig& config) {
  const TraceScope trace(kConfigModule);
  return trace.run([&] {
    Buffer file;
    TRY(readOptionalFile(token, kPathKeyContainerConfig, kCacheKeyContainerConfig, file));
    // The size must be exactly three bytes; a file of another size counts as missing.
    if (file.size() != config.size()) return kErrNotFound;
    trace.buf("keyContainerCfg", file);
    return copyBytes(file, config);
  });
}

// Every failure counts as no, even one to reach the card.
bool osr_hasKeyContainerConfig(TOKEN_CONTEXT& token) {
  KeyContainerConfig config{};
  return osr_getKeyContainerConfig(token, config) == kOk;
}

Status osr_fs_getCfgBlock(TOKEN_CONTEXT& token, CfgBlock& block) {
  // Cleared first, so that a token which fits neither case below gives kOk with an empty block.
  block.clear();
  // The version alone decides here: 4.0 with whatever build takes this way, 4.1 does not.
  if (token.osr.appVersion.major == 4 && token.osr.appVersion.minor == 0) return tokenReadCfgBlock(token, block);
  // The chip is compared first, so that cards with another chip are not asked for the file.
  if (osr_isRevisionBChip(token.osr) && osr_hasKeyContainerConfig(token)) return tokenReadCfgBlockEscape(token, block);
  return kOk;
}

}  // namespace vornik
