#include "ostrel/objects/static_keys.h"

#include "ostrel/files/card_paths.h"
#include "ostrel/files/md_files.h"
#include "ostrel/objects/object_trace.h"
#include "tool/host/process.h"

namespace vornik {
namespace {

void traceFilter(const StaticKeyFilter& filter) {
  const auto log = [](const char* name, const auto& value) {
    if (value) kTrace.dec(name, *value);
  };
  log("*keySpec", filter.keySpec);
  log("*keyId", filter.keyId);
  log("*container", filter.container);
  log("*alg", filter.isEc);
  log("*keyUsage", filter.keyUsage);
  log("*keySize", filter.keySize);
  log("*roleId", filter.roleId);
}

void traceMatch(const STATIC_KEY_INFO& key) {
  kTrace.hex("pOut->keyId", key.keyId).dec("pOut->keySize", key.keySize).dec("pOut->container", key.container);
  kTrace.dec("pOut->alg", key.alg).dec("pOut->keySpec", key.keySpec).dec("pOut->keyUsage", key.keyUsage);
  kTrace.dec("pOut->roleId", key.roleId);
}

bool usageMatches(KeyUsage wanted, KeyUsage usage) {
  return cmIsCmckProcess() ? (usage & wanted) == wanted : usage == wanted;
}

bool matches(const StaticKeyFilter& filter, const STATIC_KEY_INFO& key) {
  const auto allows = [](const auto& wanted, auto value) { return !wanted || *wanted == value; };
  return allows(filter.keySpec, key.keySpec) && allows(filter.keyId, key.keyId) &&
         allows(filter.container, key.container) && allows(filter.isEc, key.isEc()) &&
         allows(filter.keySize, key.keySize) && allows(filter.roleId, key.roleId) &&
         (!filter.keyUsage || usageMatches(*filter.keyUsage, key.keyUsage));
}

}  // namespace

Status osr_getStaticKeyInfo(TOKEN_CONTEXT& token, STATIC_KEYS_INFO& keys) {
  Buffer file;
  TRY(osr_READ(token, kPathStaticKeys, file));
  TRY(keys.allocate(file.size() / kStaticKeyInfoSize));
  ByteReader in(file);
  for (STATIC_KEY_INFO& key : keys) key = readStaticKeyInfo(in);
  return kOk;
}

Status osr_setStaticKeyInfo(TOKEN_CONTEXT& token, const STATIC_KEYS_INFO& keys) {
  Buffer file;
  TRY(file.build([&](ByteWriter& out) {
    for (const STATIC_KEY_INFO& key : keys) writeStaticKeyInfo(key, out);
  }));
  return osrmd_WRITE(token, kPathStaticKeys, file);
}

const STATIC_KEY_INFO* osr_filterStaticKeyBy(const STATIC_KEYS_INFO& keys, const StaticKeyFilter& filter) {
  traceFilter(filter);
  for (const STATIC_KEY_INFO& key : keys) {
    if (!matches(filter, key)) continue;
    traceMatch(key);
    return &key;
  }
  return nullptr;
}

Status osr_getStaticKeyBy(TOKEN_CONTEXT& token, const StaticKeyFilter& filter, STATIC_KEY_INFO& key) {
  return TraceScope(kFormatModule).run([&] {
    STATIC_KEYS_INFO keys;
    TRY(osr_getStaticKeyInfo(token, keys));
    const STATIC_KEY_INFO* const match = osr_filterStaticKeyBy(keys, filter);
    if (!match) return kErrNotFound;
    key = *match;
    return kOk;
  });
}

Status osr_updateStaticKeyId(TOKEN_CONTEXT& token, size_t containerIndex, KeySpec keySpec, uint8_t keyId) {
  const TraceScope trace(kFormatModule);
  trace.dec("container_index", containerIndex).dec("keySpec", keySpec).hex("keyId", keyId);
  return trace.run([&] {
    STATIC_KEYS_INFO keys;
    TRY(osr_getStaticKeyInfo(token, keys));
    if (const auto key = std::ranges::find(keys, keyId, &STATIC_KEY_INFO::keyId); key != keys.end()) {
      key->keySpec = keySpec;
      key->container = static_cast<uint8_t>(containerIndex);
    }
    return osr_setStaticKeyInfo(token, keys);
  });
}

Status osr_delStaticKeyInfo(TOKEN_CONTEXT& token, size_t containerIndex, KeySpec keySpec) {
  const TraceScope trace(kFormatModule);
  trace.dec("container_index", containerIndex).dec("keySpec", keySpec);
  return trace.run([&] {
    STATIC_KEYS_INFO keys;
    TRY(osr_getStaticKeyInfo(token, keys));
    for (STATIC_KEY_INFO& key : keys) {
      if (key.container != containerIndex || (keySpec != kSpecAny && key.keySpec != keySpec)) continue;
      key.keySpec = kSpecNone;
      key.container = 0;
    }
    return osr_setStaticKeyInfo(token, keys);
  });
}

Status osr_getStaticReserved(TOKEN_CONTEXT& token, StaticReserve& reserve) {
  const TraceScope trace(kFormatModule);
  trace.dec("max", 1);
  return trace.run([&] {
    STATIC_KEYS_INFO keys;
    TRY(osr_getStaticKeyInfo(token, keys));
    reserve = {};
    for (const STATIC_KEY_INFO& key : keys) {
      if (key.isEc()) {
        if (key.keySize == 256) ++reserve.ecc256;
      } else if (key.keySize == 1024) {
        ++reserve.rsa1024;
      } else if (key.keySize == 2048) {
        ++(key.keyUsage == kUsageSignature ? reserve.rsa2048CC : reserve.rsa2048);
      }
    }
    trace.dec("rsa1024", reserve.rsa1024).dec("rsa2048", reserve.rsa2048);
    trace.dec("rsa2048CC", reserve.rsa2048CC).dec("ecc256", reserve.ecc256);
    return kOk;
  });
}

}  // namespace vornik
