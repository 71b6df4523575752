#include "ostrel/keys/key_sizes.h"

#include "ostrel/channel/applet_version.h"
#include "ostrel/engine/configuration.h"
#include "ostrel/keys/key_commands.h"
#include "ostrel/net/net_keys.h"
#include "ostrel/objects/static_keys.h"
#include "pkcs11/object/constants.h"
#include "pkcs11/token/core.h"
#include "property/property.h"

namespace vornik {
namespace {

// The one size of a virtual card, and of the late 4.3 applets at FIPS level 3.
constexpr uint32_t kOnlyRsaBits = 2048;
constexpr uint32_t kMaxRsaBits = 4096;
constexpr uint32_t kRsaIncrement = 1024;
constexpr uint32_t kMaxCurveBits = 521;

constexpr int32_t kNoConnectedSlot = -1;

bool isLateApplet43(const OSR_CARD_STATE& osr) { return isApplet43(osr) && osr.appVersion.build > 4; }

Status plusCardSizes(TOKEN_CONTEXT& token, bool ecc, KeyMinMax& sizes) {
  if (token.osr.isVirtual) {
    const uint32_t bits = ecc ? 0 : kOnlyRsaBits;
    sizes = {bits, bits, bits, bits, 0};
    return kOk;
  }
  CARD_PROPS props;
  TRY(osr_readCardProps(token, props));
  const KeySizeRange& range = ecc ? props.ec : props.rsa;
  sizes = {range.minimum, range.maximum, range.minimum, range.maximum, range.increment};
  if (!ecc && isFipsLevel3(token.osr) && isLateApplet43(token.osr)) {
    sizes.min = sizes.minGen = sizes.max = sizes.increment = kOnlyRsaBits;
  }
  return kOk;
}

Status staticKeySizes(TOKEN_CONTEXT& token, RoleSet roles, bool ecc, KeyMinMax& sizes) {
  STATIC_KEYS_INFO keys;
  TRY(osr_getStaticKeyInfo(token, keys));
  uint32_t min = 0;
  uint32_t max = 0;
  for (const STATIC_KEY_INFO& key : keys) {
    if ((key.roleId & roles) == 0 || key.isEc() != ecc) continue;
    if (min == 0 || key.keySize < min) min = key.keySize;
    max = std::max<uint32_t>(max, key.keySize);
  }

  if (ecc) {
    max = std::min(max, kMaxCurveBits);
    sizes = {min, max, min, max, 0};
  } else if (min > kMaxRsaBits) {
    sizes = {min, max, 0, 0, kRsaIncrement};
  } else {
    sizes = {min, max, min, std::min(max, kMaxRsaBits), kRsaIncrement};
  }
  return kOk;
}

// A card that is shown as two slots has the user's keys in one, and the sign role's in the other.
RoleSet rolesOfSlot(const TOKEN_CONTEXT& token) {
  constexpr RoleSet kBoth = ROLES_PIN_USER | ROLES_PIN_3;
  if (pkcsGetProvider() != kProviderMinidriver || vkPropGetIntValue(kPropMultiSlotSupport) == 0) return kBoth;
  int32_t connected = kNoConnectedSlot;
  if (vkPropGetInt(kPropConnectedSlot, connected) != kOk || connected == kNoConnectedSlot) return kBoth;
  return token.slot.index == connected ? ROLES_PIN_USER : ROLES_PIN_3;
}

Status fillSizes(TOKEN_CONTEXT& token, KEY_SIZE_INFO& info) {
  const bool ecc = info.keyType == CKK_EC;
  KeyMinMax sizes;
  TRY(osr_getKeyMinMax(token, rolesOfSlot(token), ecc, sizes));
  if ((sizes.min | sizes.max | sizes.minGen | sizes.maxGen) == 0) return CKR_MECHANISM_INVALID;
  info.minimum = sizes.minGen;
  info.maximum = sizes.maxGen;
  if (!ecc) info.increment = sizes.increment;
  info.onCard = true;
  return kOk;
}

void fillRsaMechanisms(const OSR_CARD_STATE& osr, KEY_SIZE_INFO& info) {
  info.hwSign = info.hwDecrypt = kHwPkcs1 | kHwPkcs1Padding;
  if (!osr.isVirtual) {
    info.hwSign |= kHwRsaRaw | kHwPss;
    info.hwDecrypt |= kHwRsaRaw | kHwOaep;
  }
  if (isStrictPlusCard(osr)) {
    info.hwSign &= ~kHwRsaRaw;
    info.hwDecrypt &= isFipsLevel3(osr) ? kHwOaep : ~kHwRsaRaw;
  }
  info.noRsaRaw = false;
}

Status fillMdKeyInfo(TOKEN_CONTEXT& token, KEY_SIZE_INFO& info) {
  switch (info.keyType) {
    case CKK_RSA:
      TRY(fillSizes(token, info));
      fillRsaMechanisms(token.osr, info);
      return kOk;
    case CKK_EC:
      TRY(fillSizes(token, info));
      info.hwSign = kHwEcdsa;
      info.hwDerive = kHwEcdh;
      return kOk;
    case CKK_GENERIC_SECRET:
      info.onCard = !token.osr.isFIPS || isLateApplet43(token.osr) || osr_isLatePlusApplet(token.osr);
      return kOk;
    case CKK_HOTP: return CKR_MECHANISM_INVALID;
    default: return kOk;
  }
}

Status fillNetRsaInfo(TOKEN_CONTEXT& token, KEY_SIZE_INFO& info) {
  KeyMinMax sizes;
  TRY(osrnet_getKeyMinMax(token, sizes));
  info.minimum = sizes.min;
  info.maximum = sizes.max;
  info.increment = sizes.increment;
  info.hwSign = info.hwDecrypt = kHwRsaRaw;
  info.noRsaRaw = false;
  info.onCard = vkPropGetIntValue(kPropDotNetObkgType) == 0;
  return kOk;
}

Status fillNetKeyInfo(TOKEN_CONTEXT& token, KEY_SIZE_INFO& info) {
  switch (info.keyType) {
    case CKK_RSA: return fillNetRsaInfo(token, info);
    case CKK_GENERIC_SECRET: info.onCard = !token.osr.isFIPS; return kOk;
    case CKK_EC:
    case CKK_HOTP: return CKR_MECHANISM_INVALID;
    default: return kOk;
  }
}

Status traceKeyInfo(const TraceScope& trace, TOKEN_CONTEXT& token, EngineHandle key, KEY_SIZE_INFO& info,
                    Status (*fill)(TOKEN_CONTEXT&, KEY_SIZE_INFO&)) {
  trace.handle("handle", key).dec("ki->keyType", info.keyType);
  return trace.run([&] {
    TRY(fill(token, info));
    trace.hex("ki->hwSign", info.hwSign).hex("ki->hwDecrypt", info.hwDecrypt).hex("ki->hwDerive", info.hwDerive);
    trace.flag("ki->noRsaRaw", info.noRsaRaw);
    return kOk;
  });
}

}  // namespace

Status osr_getKeyMinMax(TOKEN_CONTEXT& token, RoleSet roles, bool ecc, KeyMinMax& sizes) {
  const TraceScope trace(kKeysModule);
  trace.hex("role", roles).dec("alg", ecc);
  return trace.run([&] {
    TRY(token.osr.isPlusCard ? plusCardSizes(token, ecc, sizes) : staticKeySizes(token, roles, ecc, sizes));
    trace.dec("*min", sizes.min).dec("*max", sizes.max).dec("*minGen", sizes.minGen).dec("*maxGen", sizes.maxGen);
    trace.dec("*increment", sizes.increment);
    return kOk;
  });
}

Status osrnet_getKeyMinMax(TOKEN_CONTEXT& token, KeyMinMax& sizes) {
  const TraceScope trace(kKeysModule);
  return trace.run([&] {
    NetKeySizes card;
    TRY(osrnet_queryKeySizes(token, card));
    sizes = {card.minimum, card.maximum, card.minimum, card.maximum, card.increment};
    trace.dec("*min", sizes.min).dec("*max", sizes.max).dec("*increment", sizes.increment);
    return kOk;
  });
}

Status osr_getKeyInfo(TOKEN_CONTEXT& token, EngineHandle key, KEY_SIZE_INFO& info) {
  return traceKeyInfo(TraceScope(kKeysModule), token, key, info, fillMdKeyInfo);
}

Status osrnet_getKeyInfo(TOKEN_CONTEXT& token, EngineHandle key, KEY_SIZE_INFO& info) {
  return traceKeyInfo(TraceScope(kKeysModule), token, key, info, fillNetKeyInfo);
}

}  // namespace vornik
