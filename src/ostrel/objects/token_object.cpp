#include "ostrel/channel/applet_version.h"
#include "ostrel/channel/send.h"
#include "ostrel/engine/card_dialogue.h"
#include "ostrel/engine/card_id.h"
#include "ostrel/engine/card_memory.h"
#include "ostrel/engine/card_texts.h"
#include "ostrel/engine/configuration.h"
#include "ostrel/files/named_files.h"
#include "ostrel/objects/attribute_table.h"
#include "ostrel/objects/companion_files.h"
#include "ostrel/objects/features.h"
#include "ostrel/objects/object_trace.h"
#include "ostrel/objects/pin_retries.h"
#include "ostrel/objects/static_keys.h"
#include "ostrel/roles/change_handlers.h"
#include "ostrel/roles/links.h"
#include "ostrel/roles/pin_info.h"
#include "ostrel/roles/pin_validity.h"
#include "pkcs11/reader/token_identity.h"

namespace vornik {
namespace {

using Token = TOKEN_CONTEXT&;

// The file in "p11" that holds the label, behind two bytes of flags.
constexpr std::string_view kTokenInfoFile = "tinfo";
constexpr size_t kLabelOffset = 2;

Status answerVersion(ATT_NODE& node, const CardVersion& version) {
  return answerWith(node, ByteArray<2>{version.major, version.minor});
}

Status answerHasSo(Token token, ATT_NODE& node) {
  RoleSet unblockRoles = 0;
  TRY(osr_getPinUnblockRole(token, ROLES_PIN_USER, unblockRoles));
  return answerWith(node, unblockRoles != 0);
}

Status answerOneFactor(Token token, ATT_NODE& node) {
  bool withoutPin = false;
  TRY(osr_isRoleWithoutPin(token, ROLES_PIN_USER, withoutPin));
  return answerWith(node, withoutPin);
}

Status answerFreeMemory(Token token, ATT_NODE& node) {
  int32_t bytes = kUnknownMemory;
  TRY(osr_allowRefusal(token, osr_getFreeMemory(token, bytes)));
  return answerWith(node, static_cast<uint32_t>(bytes));
}

template <uint32_t StaticReserve::*kCount>
Status answerReserved(Token token, ATT_NODE& node) {
  if (!token.osr.isStaticProfile) return answerWith(node, CK_UNAVAILABLE_INFORMATION);
  StaticReserve reserve;
  TRY(osr_getStaticReserved(token, reserve));
  return answerWith(node, reserve.*kCount);
}

Status answerCcCertified(Token token, ATT_NODE& node) {
  return token.osr.isCC ? answerWith(node, asBytes(kCommonCriteriaLabel)) : kOk;
}

Status answerCcLink(Token token, ATT_NODE& node) {
  CcLinkStatus status = kCcUnlinked;
  if (token.osr.isCC) TRY(osr_pinLinkGetCCStatus(token, status));
  return answerWith(node, status);
}

Status answerFullSM(Token token, ATT_NODE& node) {
  bool isFullSM = false;
  if (!token.osr.isNet) TRY(osr_isFullSM(token, isFullSM));
  return answerWith(node, isFullSM);
}

constexpr AttributeRule<Token> kRules[] = {
    {CKA_CLASS, CKO_HW_FEATURE},
    {CKA_HW_FEATURE_TYPE, VKCKH_TOKEN_INFO},
    {CKA_LABEL, osr_getTokenLabel},

    {VKCKA_PRODUCT_NAME, osr_getModelName},
    {VKCKA_MODEL, [](Token t, ATT_NODE& node) { return answerWith(node, asBytes(tokenGetDescription(t).view())); }},
    {VKCKA_HW_INTERNAL, [](Token t, ATT_NODE& node) { return answerWith(node, tokenGetCfgBlockData(t).view()); }},
    {VKCKA_CARD_ID, osr_GetCardId},
    {VKCKA_CARD_TYPE, osr_setCardKindAttr},
    {VKCKA_CARD_VERSION, [](Token t, ATT_NODE& node) { return answerVersion(node, t.osr.appVersion); }},
    {VKCKA_INIT_PKI_VERSION, [](Token t, ATT_NODE& node) { return answerVersion(node, t.osr.version); }},
    {VKCKA_OS_NAME, osr_getAppletVersionString},
    {VKCKA_MASK, osr_getChipName},

    {VKCKA_RETRY_USER, [](Token t) { return currentPinRetries(t, false); }},
    {VKCKA_RETRY_SO, [](Token t) { return currentPinRetries(t, true); }},
    {VKCKA_RETRY_IMPORT_PIN, [](Token t) { return osr_getPinRetries(t, kSignRole, RetryCount::kLeft); }},
    {VKCKA_RETRY_PUK, [](Token t) { return osr_getPinRetries(t, kPukRole, RetryCount::kLeft); }},
    {VKCKA_RETRY_USER_MAX, [](Token t) { return osr_formatGetPINRetries(t, false, RetryCount::kMaximum); }},
    {VKCKA_RETRY_SO_MAX, [](Token t) { return osr_formatGetPINRetries(t, true, RetryCount::kMaximum); }},
    {VKCKA_RETRY_IMPORT_PIN_MAX, [](Token t) { return osr_getPinRetries(t, kSignRole, RetryCount::kMaximum); }},
    {VKCKA_RETRY_PUK_MAX, [](Token t) { return osr_getPinRetries(t, kPukRole, RetryCount::kMaximum); }},
    {VKCKA_OVERRIDE_RETRY_MAX, [](Token t) { return !t.osr.isCC; }},
    {VKCKA_HAS_SO, answerHasSo},
    {VKCKA_ONE_FACTOR, answerOneFactor},
    {VKCKA_UNBLOCK_SUPPORTED, [](Token t) { return osr_checkUnlockAvailable(t); }},
    {VKCKA_USER_PIN_AGE, [](Token t) { return osr_getPinAge(t, ROLES_PIN_USER); }},
    {VKCKA_PIN_ENCODING, kPinEncodingBytes},

    {VKCKA_FIPS, [](Token t) { return t.osr.isFIPS; }},
    {VKCKA_FIPS_SUPPORTED, [](Token t) { return t.osr.isFIPS; }},
    {VKCKA_FIPS_LEVEL, [](Token t) { return osr_getFipsLevel(t); }},
    {VKCKA_FIPS_CERTIFIED, osr_getFipsLabel},
    {VKCKA_CC, [](Token t) { return t.osr.isCC; }},
    {VKCKA_CC_CERTIFIED, answerCcCertified},
    {VKCKA_OSR_CC_LINK, answerCcLink},
    {VKCKA_OSR_FULL_SM, answerFullSM},
    {VKCKA_OSR_FORCE_PINPAD_FW, [](Token t) { return osr_getAppOptFlag40(t); }},
    {VKCKA_OSR_EMV_PIN, [](Token t) { return osr_getAppOptFlag08(t); }},
    {VKCKA_OSR_HAS_REINIT, [](Token t) { return osr_getAppOptFlag20(t); }},

    {VKCKA_FREE_MEMORY, answerFreeMemory},
    {VKCKA_RESERVED_RSA_KEYS_1024, answerReserved<&StaticReserve::rsa1024>},
    {VKCKA_RESERVED_RSA_KEYS_2048, answerReserved<&StaticReserve::rsa2048>},
    {VKCKA_RSA_AREA_SIZE, CK_UNAVAILABLE_INFORMATION},
    {VKCKA_CARDMODULE_AREA_SIZE, CK_UNAVAILABLE_INFORMATION},
    {VKCKA_IDENTRUS_PIN_AGE, CK_UNAVAILABLE_INFORMATION},

    {VKCKA_RSA_2048, true},
    {VKCKA_MAY_INIT, true},
    {VKCKA_VKV_TEMPORARY, false},
    {VKCKA_IS_IDENTRUS, false},
    {VKCKA_RSM, false},
    {VKCKA_OSR_REINIT_COUNT, 0U},
};

}  // namespace

Status osr_formatReadTokenObjAttr(TOKEN_CONTEXT& token, ATT_NODE& node) {
  return traceAnswer(TraceScope(kFeatureModule), node, [&] {
    const Status rv = token.osr.isNet ? kErrNotFound : osrmd_readCFGData(token, node);
    if (rv == kOk || isCardLost(rv) || isOutOfMemory(rv)) return rv;
    return applyRules(kRules, token, node, invalidType);
  });
}

Status osr_getTokenLabel(TOKEN_CONTEXT& token, ATT_NODE& node) {
  Buffer file;
  if (osr_READ_BY_NAME(token, kP11Dir, kTokenInfoFile, file) == kOk && file.size() == kLabelOffset + kTokenLabelSize) {
    const ByteView stored = file.view().subspan(kLabelOffset);
    kTrace.buf("label", stored);
    return answerWith(node, stored);
  }
  ByteArray<kTokenLabelSize> label;
  label.fill(' ');
  ByteWriter(label).bytes(asBytes("Card #")).bytes(token.serial);
  return answerWith(node, label);
}

}  // namespace vornik
