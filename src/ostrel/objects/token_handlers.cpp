#include "ostrel/objects/token_handlers.h"

#include "ostrel/channel/applet.h"
#include "ostrel/channel/send.h"
#include "ostrel/engine/configuration.h"
#include "ostrel/net/net_roles.h"
#include "ostrel/objects/object_trace.h"
#include "ostrel/objects/pin_retries.h"
#include "ostrel/roles/auth_method.h"
#include "ostrel/roles/login_handlers.h"
#include "ostrel/roles/must_change.h"
#include "ostrel/roles/pin_info.h"
#include "pkcs11/object/constants.h"
#include "pkcs11/reader/token_identity.h"
#include "pkcs11/token/token_info_record.h"
#include "tool/base/table.h"
#include "tool/pcsc/iso7816.h"

namespace vornik {
namespace {

using Token = TOKEN_CONTEXT&;
using Flag = std::optional<bool>;  // nothing when the card does not tell

constexpr int kLowRetries = 3;
constexpr uint8_t kP2Random = 0x01;

constexpr uint32_t kTokenFormat = 0x02020001;
constexpr uint16_t kTokenInfoWord6 = 512;

Flag isWriteProtected(Token token) {
  uint8_t readOnly = 0;
  if (!token.osr.isNet && osr_getCardProperty(token, readOnly) != kOk) return std::nullopt;
  return readOnly != 0;
}

Flag isUserPinInitialized(Token token) {
  bool mustChange = false;
  if (!token.osr.isCC || osr_getMustChangePinRole(token, ROLES_PIN_USER, mustChange) != kOk) return true;
  return osr_refreshUserPinInfo(token) != 0 || !mustChange;
}

Flag usesPinPad(Token token) {
  bool used = false;
  if (osr_isRoleUsingProtectedAuthenticationPath(token, ROLES_PIN_USER, false, used) != kOk) return std::nullopt;
  return used;
}

Flag mustChangeUserPin(Token token) {
  bool value = false;
  if (token.osr.isPlusCard) return osr_getMustChangePinRole(token, ROLES_PIN_USER, value) == kOk ? Flag(value) : Flag();
  if (usesPinPad(token).value_or(false)) return false;
  return osr_isPinInitialized(token, ROLES_PIN_USER, value) == kOk ? Flag(!value) : Flag();
}

bool isLow(int retries) { return retries != kUnknownRetries && retries < kLowRetries; }

struct TokenFlag {
  uint32_t flag;
  Flag (*get)(Token token);
};

constexpr TokenFlag kTokenFlags[] = {
    {CKF_RNG, [](Token t) -> Flag { return !t.osr.isNet; }},
    {CKF_WRITE_PROTECTED, isWriteProtected},
    {CKF_LOGIN_REQUIRED, [](Token) -> Flag { return true; }},
    {CKF_TOKEN_INITIALIZED, [](Token) -> Flag { return true; }},
    {CKF_PROTECTED_AUTHENTICATION_PATH, usesPinPad},
    {CKF_USER_PIN_INITIALIZED, isUserPinInitialized},
    {CKF_USER_PIN_TO_BE_CHANGED, mustChangeUserPin},
    {CKF_USER_PIN_COUNT_LOW, [](Token t) -> Flag { return isLow(osr_refreshUserPinInfo(t)); }},
    {CKF_USER_PIN_FINAL_TRY, [](Token t) -> Flag { return osr_refreshUserPinInfo(t) == 1; }},
    {CKF_USER_PIN_LOCKED, [](Token t) -> Flag { return osr_refreshUserPinInfo(t) == 0; }},
    {CKF_SO_PIN_COUNT_LOW, [](Token t) -> Flag { return !t.osr.isCC && isLow(currentPinRetries(t, true)); }},
    {CKF_SO_PIN_FINAL_TRY, [](Token t) -> Flag { return !t.osr.isCC && currentPinRetries(t, true) == 1; }},
    {CKF_SO_PIN_LOCKED, [](Token t) -> Flag { return !t.osr.isCC && currentPinRetries(t, true) == 0; }},
};

Status fetchRandom(TOKEN_CONTEXT& token, APDU& apdu, MutableBytes out) {
  TRY(osr_apduSend(token, kSmCase2, apdu));
  return ByteReader(apdu.answer()).copyTo(out);
}

Status osrmd_getChallenge(TOKEN_CONTEXT& token, ByteArray<kChallengeSize>& challenge) {
  TRY(osr_selectApplet(token, Renew::kYes));
  APDU apdu = osr_proprietaryCommand(token, kInsGetChallenge, 0, 0, kChallengeSize);
  return fetchRandom(token, apdu, challenge);
}

}  // namespace

Status osr_getTokenFlag(TOKEN_CONTEXT& token, uint32_t flag, bool& value) {
  const TraceScope trace(kHandlerModule);
  trace.hex("flag", flag);
  return trace.run([&] {
    if (const TokenFlag* const row = findRow(kTokenFlags, flag, &TokenFlag::flag)) {
      value = row->get(token).value_or(value);
    }
    trace.flag("*value", value);
    return kOk;
  });
}

Status osr_getTokenInfoFlags(TOKEN_CONTEXT& token, TOKEN_INFO_RECORD& info) {
  const auto mark = [](bool certified) { return certified ? kTokenCertified : uint8_t{0}; };
  info = {.format = kTokenFormat,
          .fips = mark(token.osr.isFIPS),
          .word6 = kTokenInfoWord6,
          .tokenInfoFlag = token.osr.tokenInfoFlag,
          .byte17 = 1,
          .commonCriteria = mark(token.osr.isCC)};
  return kOk;
}

Status osr_cardGetTokenHW(TOKEN_CONTEXT& token, uint16_t& version) { return cardGetTokenHW(token, version); }

Status osr_cardGetTokenFW(TOKEN_CONTEXT& token, uint16_t& version) { return cardGetTokenFW(token, version); }

Status osr_getModelFamilyName(TOKEN_CONTEXT& token, PathString& model) {
  model = PathString(token.osr.isVirtual ? "Ostrel Virtual" : "Ostrel MD");
  return kOk;
}

Status osr_getManufacturer(TOKEN_CONTEXT& /*token*/, FixedString<32>& manufacturer) {
  manufacturer = FixedString<32>("Quenvar");
  return kOk;
}

Status osr_getRandom(TOKEN_CONTEXT& token, MutableBytes out) {
  const TraceScope trace(kHandlerModule);
  trace.dec("size", out.size());
  return trace.run([&] {
    TRY(osr_checkValidFormatInternal(token));
    for (size_t offset = 0; offset < out.size(); offset += kChallengeSize) {
      APDU apdu = osr_command(token, kInsGetChallenge, 0, kP2Random, kChallengeSize);
      TRY(fetchRandom(token, apdu, atMost(out.subspan(offset), kChallengeSize)));
    }
    return kOk;
  });
}

Status osr_getChallenge(TOKEN_CONTEXT& token, ByteArray<kChallengeSize>& challenge) {
  return TraceScope(kHandlerModule).run([&] {
    return token.osr.isNet ? osrnet_getChallengeEx(token, challenge) : osrmd_getChallenge(token, challenge);
  });
}

}  // namespace vornik
