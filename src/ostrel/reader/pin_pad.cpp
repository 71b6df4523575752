#include "ostrel/reader/pin_pad.h"

#include <windows.h>

#include "crypto/random.h"
#include "ostrel/channel/send.h"
#include "ostrel/channel/session.h"
#include "ostrel/engine/card_dialogue.h"
#include "ostrel/engine/card_queries.h"
#include "ostrel/net/marshaller.h"
#include "ostrel/reader/reader_trace.h"
#include "ostrel/roles/pin_cache.h"
#include "ostrel/roles/pin_commands.h"
#include "ostrel/roles/pin_info.h"
#include "ostrel/roles/pin_info_data.h"
#include "ostrel/roles/pin_validity.h"
#include "pkcs11/reader/reader_features.h"
#include "tool/base/thread_data.h"
#include "tool/pcsc/status_words.h"

namespace vornik {
namespace {

constexpr uint16_t kOwnVendor = 0x5A2F;
constexpr uint16_t kOwnProduct = 0x6E1B;
constexpr std::string_view kOwnFirmware = "HulCx00-V6.14.";

constexpr uint8_t kP1SessionBegin = 0xFB;
constexpr uint8_t kP1SessionFinish = 0xFD;

// A plus card tells a PIN from a PIN pad by a P1 of its own.
constexpr uint8_t kVerifyOnPad = 0xFA;
constexpr uint8_t kVerifyOnPadForSession = 0xF9;

constexpr uint8_t kFallbackDigits = 8;
constexpr size_t kMaxControlAnswer = 256;

uint8_t verifyP1ForCard(const OSR_SHARED_STATE& card, uint8_t p1) {
  if (card.isNet) return p1;
  if (card.isPlusCard) return p1 == kVerifyPin ? kVerifyOnPad : p1;
  return p1 == kVerifyOnPadForSession ? uint8_t{kVerifyPinForSession} : p1;
}

uint32_t controlCodeOf(const READER_CONFIG& config, uint8_t feature) {
  if (config.verifyPIN_CMD == 0) return 0;
  return feature == FEATURE_VERIFY_PIN_DIRECT ? config.verifyPIN_CMD : config.modifyPIN_CMD;
}

bool hasFeature(TOKEN_CONTEXT& token, uint8_t feature) {
  READER_CONFIG config;
  return getReaderConfigOnly(token, config) == kOk && controlCodeOf(config, feature) != 0;
}

// An operation works from this one answer: asked again, the reader might give another.
Status requireFeature(TOKEN_CONTEXT& token, uint8_t feature, READER_CONFIG& config) {
  TRY(getReaderConfigOnly(token, config));
  return controlCodeOf(config, feature) != 0 ? kOk : CKR_FUNCTION_FAILED;
}

Status selectNetService(TOKEN_CONTEXT& token) {
  APDU apdu = apduInit(kApduBer, kClaIso, kInsSelect, kSelectByName, 0x00, kLeMax);
  apduAddData(apdu, asBytes(kNetServiceName));
  return apduExchange(token, apdu, StatusWord::kToError);
}

Status sendAsPseudoCommand(TOKEN_CONTEXT& token, const PinPadStructure& structure, uint16_t& statusWord) {
  APDU apdu = readerFeatureCommand(structure.feature);
  apduAddData(apdu, structure.bytes);
  TRY(apduExchange(token, apdu, StatusWord::kKeep));
  statusWord = apdu.status;
  return kOk;
}

bool failedWith(Status rv, Status status, LONG rawError) {
  return rv == status && static_cast<LONG>(threadDataGetLastError()) == rawError;
}

Status sendAsControlCall(TOKEN_CONTEXT& token, uint32_t code, const PinPadStructure& structure, uint16_t& statusWord) {
  SecretBytes<kMaxControlAnswer> answer;
  Status rv = readerControl(token, code, structure.bytes, answer);
  if (failedWith(rv, kErrCommunication, SCARD_W_RESET_CARD)) {
    kTrace.message("SCARD_W_RESET_CARD received. Reconnecting");
    TRY(osr_resetSlot(token));
    if (token.osr.isNet) TRY(selectNetService(token));
    rv = readerControl(token, code, structure.bytes, answer);
  }
  // That is how some readers report a card that was pulled during the entry.
  if (failedWith(rv, kErrUnexpected, ERROR_SEM_TIMEOUT)) return CKR_DEVICE_REMOVED;
  TRY(rv);

  ByteReader in(answer);
  statusWord = in.u16be();
  return in.ok() ? kOk : CKR_DEVICE_ERROR;
}

Status sendStructure(TOKEN_CONTEXT& token, const READER_CONFIG& config, const PinPadStructure& structure,
                     uint16_t& statusWord) {
  // The reader sends the command plainly, and that ends the card's side of the channel.
  if (!token.osr.isNet) osr_smSetState(token, false);
  if (config.ppduMode) return sendAsPseudoCommand(token, structure, statusWord);
  return sendAsControlCall(token, controlCodeOf(config, structure.feature), structure, statusWord);
}

Status enterOnPinPad(TOKEN_CONTEXT& token, ROLES role, const READER_CONFIG& config, PinPadStructure structure) {
  uint16_t statusWord = 0;
  TRY(sendStructure(token, config, structure, statusWord));
  if (statusWord == kSwPinPadBadParameter && structure.maxDigits() == kMdPinPadDigits) {
    structure.maxDigits() = kFallbackDigits;
    TRY(sendStructure(token, config, structure, statusWord));
  }
  if (statusWord == kSwPinPadTimeout) return CKR_PIN_INVALID;
  TRY(apduPinPadStatusToError(token.osr.isPlusCard, statusWord));
  loginFlag(token, role) = true;
  return kOk;
}

// Its callers have made sure that the PIN may travel in the clear, a session PIN's login before its first command.
Status osr_ppadVerify_int(TOKEN_CONTEXT& token, ROLES role, uint8_t p1) {
  const TraceScope trace(kSpecialModule);
  trace.hex("role", role).hex("P1", p1);
  return trace.run([&] {
    READER_CONFIG config;
    TRY(requireFeature(token, FEATURE_VERIFY_PIN_DIRECT, config));
    TRY(osr_learnPinRef(token, role));
    uint8_t reference = osr_getRolePinRef(token, role);
    if (token.osr.isNet) {
      TRY(selectNetService(token));
      ++reference;
    }
    const auto structure = pinVerifyStructure(token.osr, config, verifyP1ForCard(token.osr, p1), reference);
    return enterOnPinPad(token, role, config, structure);
  });
}

}  // namespace

bool osr_ppadHasVerify(TOKEN_CONTEXT& token) { return hasFeature(token, FEATURE_VERIFY_PIN_DIRECT); }
bool osr_ppadHasModify(TOKEN_CONTEXT& token) { return hasFeature(token, FEATURE_MODIFY_PIN_DIRECT); }

bool osr_ppadIsOwnReader(TOKEN_CONTEXT& token) {
  READER_CONFIG config;
  if (getReaderConfigOnly(token, config) != kOk) return false;
  return config.vendorID == kOwnVendor && config.productID == kOwnProduct &&
         kOwnFirmware.starts_with(config.firmwareID.view().substr(0, kOwnFirmware.size()));
}

Status osr_ppadRequirePlainPin(TOKEN_CONTEXT& token, ROLES role) {
  // The card in the reader shows its key before it is sent a PIN, on the pad too.
  if (!token.osr.isNet) TRY(osr_decideChannelForPin(token));
  TRY(osr_learnPinRef(token, role));
  bool isPinSM = false;
  TRY(osr_isPinSM(token, role, isPinSM));
  return isPinSM ? refuse(kErrPinNeedsChannel, "A PIN pad cannot send this PIN") : kOk;
}

Status osr_ppadRequirePlainPins(TOKEN_CONTEXT& token, ROLES role, PinPadChange change) {
  TRY(osr_ppadRequirePlainPin(token, role));
  if (change != PinPadChange::kUnblock) return kOk;
  ROLES puk = ROLES_NONE;
  TRY(osr_getPinUnblockRole(token, role, puk));
  return puk != ROLES_NONE && puk != ROLES_PIN_ADMIN ? osr_ppadRequirePlainPin(token, puk) : kOk;
}

Status osr_ppadVerify(TOKEN_CONTEXT& token, ROLES role) {
  TRY(osr_ppadRequirePlainPin(token, role));
  return osr_ppadVerify_int(token, role, kVerifyPin);
}

Status osr_ppadModify(TOKEN_CONTEXT& token, ROLES role, PinPadChange change) {
  const TraceScope trace(kSpecialModule);
  trace.hex("role", role).dec("bForUnblock", change != PinPadChange::kChange);
  trace.dec("bRequestOnlyNewPin", change == PinPadChange::kUnblockByAdmin);
  return trace.run([&] {
    READER_CONFIG config;
    TRY(requireFeature(token, FEATURE_MODIFY_PIN_DIRECT, config));
    if (token.osr.isNet) return CKR_ARGUMENTS_BAD;
    TRY(osr_ppadRequirePlainPins(token, role, change));
    TRY(enterOnPinPad(token, role, config, pinModifyStructure(token.osr, change, osr_getRolePinRef(token, role))));
    ignoreStatus(osr_setPinValidityStartTimeNOW(token, role));  // the card has the new PIN all the same
    return kOk;
  });
}

Status osr_ppadVerifyMS(TOKEN_CONTEXT& token, ROLES role, SessionPin& sessionPin) {
  const TraceScope trace(kSpecialModule);
  trace.hex("role", role);
  return trace.run([&] {
    if (token.osr.isNet) {
      TRY(osr_ppadVerify(token, role));
      return sessionPin.assign(kNetPinPadSessionPin);
    }
    TRY(osr_ppadRequirePlainPin(token, role));
    SecretArray<kChallengeSize> challenge;
    TRY(cryptoRandom(challenge));
    TRY(osr_ppadVerifyMS_step(token, role, SessionStep::kBegin, challenge, sessionPin));
    TRY(osr_ppadVerify_int(token, role, kVerifyOnPadForSession));
    return osr_ppadVerifyMS_step(token, role, SessionStep::kFinish, challenge, sessionPin);
  });
}

Status osr_ppadVerifyMS_step(TOKEN_CONTEXT& token, ROLES role, SessionStep step, ByteView challenge,
                             SessionPin& sessionPin) {
  const bool finish = step == SessionStep::kFinish;
  TRY(osr_learnPinRef(token, role));
  APDU apdu = apduInit(osr_getApduFlags(token), kClaIso, kInsVerifyOdd, finish ? kP1SessionFinish : kP1SessionBegin,
                       osr_getRolePinRef(token, role), finish ? int{kMdSessionPinSize} : kLeNone);
  apduAddData(apdu, challenge);
  TRY(osr_apduSendEx(token, (finish ? kSmCase4 : kSmCase3) | kSmPinOf(role), StatusWord::kKeep, apdu));
  if (apdu.status == kSwReferenceDataUnusable) return CKR_PIN_LOCKED;
  TRY(apduStatusToError(apdu.status));
  if (!finish) return kOk;
  return apdu.answer().size() == kMdSessionPinSize ? sessionPin.assign(apdu.answer()) : CKR_DEVICE_ERROR;
}

}  // namespace vornik
