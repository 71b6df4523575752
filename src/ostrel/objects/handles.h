// How the engine names an object: class byte << 24 | key spec << 16 | index.
#pragma once

#include "ostrel/objects/key_spec.h"
#include "pkcs11/token/engine.h"

namespace vornik {

enum OBJ_TYPES : uint8_t {
  kObjCertificate = 0x81,      // a certificate file; the index is that of its container
  kObjRootCertificate = 0x82,  // one of "msroots"; the other three bytes come from its digest
  kObjRsaPublicKey = 0x84,
  kObjRsaPrivateKey = 0x85,
  kObjEcPublicKey = 0x86,
  kObjEcPrivateKey = 0x87,
  kObjUnsupported1 = 0x88,  // two classes that these cards do not have
  kObjUnsupported2 = 0x89,
  kObjPinConfig = 0x8A,  // this and the next by role index
  kObjPinPolicy = 0x8B,
  kObjSwysCertificate = 0x8C,  // a signing reader's own
  kObjSwysCaCertificate = 0x8D,
};

// The hardware features that exist at most once.
inline constexpr EngineHandle kTokenInfoHandle = 0x200000;
inline constexpr EngineHandle kUnlockHandle = 0x220000;
inline constexpr EngineHandle kCacheHandle = 0x230000;
inline constexpr EngineHandle kCapiHandle = 0x270000;
inline constexpr EngineHandle kKeyContainersHandle = 0x2A0000;

constexpr EngineHandle makeHandle(OBJ_TYPES type, KeySpec spec, size_t index) {
  return uint32_t{type} << 24 | uint32_t{spec} << 16 | static_cast<uint16_t>(index);
}
constexpr OBJ_TYPES handleType(EngineHandle handle) { return static_cast<OBJ_TYPES>(handle >> 24); }
constexpr KeySpec handleKeySpec(EngineHandle handle) { return static_cast<KeySpec>(handle >> 16 & 0xFF); }
constexpr size_t handleIndex(EngineHandle handle) { return handle & 0xFFFF; }

constexpr EngineHandle publicKeyHandle(KeySpec spec, size_t index) {
  return makeHandle(isRsaSpec(spec) ? kObjRsaPublicKey : kObjEcPublicKey, spec, index);
}
constexpr EngineHandle privateKeyHandle(KeySpec spec, size_t index) {
  return makeHandle(isRsaSpec(spec) ? kObjRsaPrivateKey : kObjEcPrivateKey, spec, index);
}

}  // namespace vornik
