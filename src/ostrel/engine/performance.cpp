#include "ostrel/engine/performance.h"

#include <atomic>
#include <optional>

#include "ostrel/channel/applet.h"
#include "ostrel/channel/applet_version.h"
#include "ostrel/engine/card_texts.h"
#include "ostrel/files/file_info.h"
#include "ostrel/keys/key_commands.h"
#include "pkcs11/object/attribute.h"
#include "pkcs11/object/attribute_types.h"
#include "pkcs11/token/core.h"
#include "tool/base/clock.h"
#include "tool/base/table.h"
#include "tool/pcsc/pcsc.h"
#include "tool/pcsc/tlv.h"
#include "tool/trace/trace.h"

namespace vornik {
namespace {

constinit std::atomic<PerfCallback> callback = nullptr;

constexpr uint32_t kPerfCommand = 0x80000000;  // plus the instruction << 16
constexpr uint8_t kTagKeyData = 0xA5;

constexpr uint8_t kReportedByInstruction[] = {kInsManageSecurityEnvironment,
                                              kInsChangeReferenceData,
                                              kInsResetRetryCounter,
                                              kInsGetChallenge,
                                              kInsGeneralAuthenticate,
                                              kInsInternalAuthenticate,
                                              kInsCheckApplet,
                                              kInsReadBinary,
                                              kInsGetData,
                                              kInsGetDataOdd,
                                              kInsUpdateBinary,
                                              kInsDeleteFile,
                                              kInsDeleteKey};

PerfEvent commandEvent(uint8_t ins, uint8_t p1 = 0, uint8_t p2 = 0, bool flag = false) {
  return {.operation = kPerfCommand | uint32_t{ins} << 16 | uint32_t{p1} << 8 | p2, .detail = flag};
}

std::optional<PerfEvent> eventOf(const APDU& command) {
  const auto when = [](bool reported, const PerfEvent& event) {
    return reported ? std::optional(event) : std::nullopt;
  };
  ByteView value;
  switch (command.ins) {
    case kInsSelect: return commandEvent(command.ins, command.p1);
    case kInsExternalAuthenticate: return commandEvent(command.ins, command.p1, command.p2);
    case kInsVerify:
    case kInsVerifyOdd: return commandEvent(kInsVerifyOdd, command.p1, 0, !command.data().empty());
    case kInsPerformSecurityOperation: return when(command.p1 == 0, commandEvent(command.ins));
    case kInsPutDataOdd:
      return when(apduFindTag(command.data(), TlvScope::kTopLevel, kTagKeyData, value) == kOk,
                  commandEvent(command.ins));
    case kInsCreateFile:
      ignoreStatus(apduFindTag(command.data(), TlvScope::kInsideOuter, kTagFileSize, value));
      return when(value.size() == sizeof(FILE_INFO::size), commandEvent(command.ins, 0, 0, !allBytesAre(value, 0)));
    default: return when(contains(kReportedByInstruction, command.ins), commandEvent(command.ins));
  }
}

// An empty text leaves the field as it is, and a long one is cut.
void fillText(std::string_view text, std::span<char> field) {
  if (text.empty()) return;
  std::ranges::fill(field, '\0');
  std::ranges::copy(text.substr(0, field.size() - 1), field.begin());
}

Status collectText(TOKEN_CONTEXT& token, Status (*answer)(TOKEN_CONTEXT&, ATT_NODE&), uint32_t type,
                   std::span<char> field) {
  ByteArray<kMaxPath> room{};
  ATT_NODE attribute(type, room);
  TRY(answer(token, attribute));
  fillText(asText(attribute.value()), field);
  return kOk;
}

Status collectIdentity(TOKEN_CONTEXT& token) {
  PerfIdentity identity;
  TRY(collectText(token, osr_getModelName, VKCKA_PRODUCT_NAME, identity.model));
  TRY(collectText(token, osr_getAppletVersionString, VKCKA_OS_NAME, identity.appletVersion));
  if (token.osr.isCC) fillText(kCommonCriteriaLabel, identity.certification);
  TRY(collectText(token, osr_getFipsLabel, VKCKA_FIPS_CERTIFIED, identity.certification));
  TRY(collectText(token, osr_getChipName, VKCKA_MASK, identity.chip));

  copyPadded(token.slot.atr, identity.atr);
  identity.atrLength = static_cast<uint8_t>(std::min(token.slot.atr.size(), identity.atr.size()));
  fillText(token.slot.name.view(), identity.readerName);
  identity.isPcscSlot = isPcscSlotType(token.slotType);
  identity.version = token.osr.version;

  token.osr.perfIdentity = identity;
  token.osr.perfStarted = true;
  kTrace.message("Performance will be started");
  return kOk;
}

}  // namespace

void osr_perfStart(TOKEN_CONTEXT& token) {
  callback = reinterpret_cast<PerfCallback>(getPerfCounterProc());
  if (!token.osr.perfStarted) ignoreStatus(osr_perfReport(token, {.operation = kPerfStart}, toolTickMs()));
}

Status osr_perfReport(TOKEN_CONTEXT& token, const PerfEvent& event, int64_t startMs) {
  const PerfCallback report = callback;
  if (!report || token.isDryRun()) return kOk;
  if (!token.osr.perfStarted) TRY(collectIdentity(token));
  const PerfIdentity& identity = token.osr.perfIdentity;
  report(event.operation, event.mechanism, event.keyType, event.detail, static_cast<uint32_t>(toolTickMs() - startMs),
         &identity.version, &identity, token.osr.isOnMA);
  return kOk;
}

void osr_apduPerfHook(TOKEN_CONTEXT& token, const APDU& command, int64_t startMs) {
  if (!token.osr.perfStarted) return;
  if (const auto event = eventOf(command)) ignoreStatus(osr_perfReport(token, *event, startMs));
}

}  // namespace vornik
